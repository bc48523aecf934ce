/*
 * Carries requests and replies over a socket, one message to a datagram: a 32-bit kind, then the
 * fields as raw bytes, with a picture's plane files passed as descriptors beside them. Sending
 * runs through Send, the Encode of the message's type and SendBytes; receiving runs through
 * ReceiveDatagram, DecodeKind, the matching Decode and TakeDescriptors. An Encode and its Decode
 * must handle the same fields in the same order, as nothing in the bytes tells them apart. A
 * message that does not read whole, within its limits and with the right number of descriptors
 * comes out as none.
 */
#include "RunnerExchange.h"

#include <SharedPlanes.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include <sys/socket.h>

namespace {

// Room for the longest message: a text longer than kLongestText, such as an
// exception's message, is cut to it.
constexpr std::size_t kLargestMessage = 64 * 1024;
constexpr std::size_t kLongestText = 60 * 1024;
// A run's settings and the parameters it met, with their names, fit in one
// message beside the rest.
constexpr std::size_t kMostSettings = 256;
// In bytes: Encode cuts a longer name, and Decode refuses one.
constexpr std::size_t kLongestName = 200;

// A message's kind is its place among the messages of its direction, after
// a base of that direction's own, so that no request reads as a reply.
constexpr std::uint32_t kRequestBase = 1;
constexpr std::uint32_t kReplyBase = 101;
// A StopReport carries its kind in itself instead of getting it from Send, so the number, 105, is
// fixed here; the assertion below stops the build when StoppedMessage leaves place 4 of the
// replies.
constexpr std::uint32_t kStoppedKind = kReplyBase + 4;
static_assert(std::is_same_v<std::variant_alternative_t<4, RunnerReply>, StoppedMessage>);
static_assert(SharedPlanes::kMostFiles <= kMostPictureFiles);

// The report's fixed part, with any padding that the compiler puts before Frames.
constexpr std::size_t kStopHeadBytes = offsetof(StopReport, Frames);

class Writer {
public:
    // The field is as wide as its type in memory, so changing a member's type changes the message
    // and needs the same change in its Decode.
    template <class Number>
    void Put(Number number)
    {
        bytes_.append(reinterpret_cast<const char*>(&number), sizeof number);
    }
    void Put(bool flag) { Put<std::uint8_t>(flag ? 1 : 0); }
    // A 32-bit length, then the bytes without an ending zero: "abc" takes seven bytes. The cut
    // counts bytes, so it can fall inside a UTF-8 character.
    void Put(const std::string& text)
    {
        const std::size_t kept = std::min(text.size(), kLongestText);
        Put(static_cast<std::uint32_t>(kept));
        bytes_.append(text, 0, kept);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads fields in order; each read fails, and every later one, once the
// message has no more room for it or holds what no field may.
class Reader {
public:
    explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}

    template <class Number>
    bool Get(Number& number)
    {
        // The position never passes the end, so the subtraction cannot wrap. A failed read leaves
        // the number as it was.
        if (!good_ || bytes_.size() - at_ < sizeof number)
            return good_ = false;
        std::memcpy(&number, bytes_.data() + at_, sizeof number);
        at_ += sizeof number;
        return true;
    }
    bool Get(bool& flag)
    {
        // Read as a byte first, because a bool copied from a byte other than 0 or 1 would be
        // undefined behaviour.
        std::uint8_t byte = 0;
        if (!Get(byte) || byte > 1)
            return good_ = false;
        flag = byte == 1;
        return true;
    }
    bool Get(std::string& text)
    {
        std::uint32_t size = 0;
        // The length is checked against the bytes left before the text is assigned, so a short
        // message that claims 60,000 bytes fails without allocating them.
        if (!Get(size) || size > kLongestText || bytes_.size() - at_ < size)
            return good_ = false;
        text.assign(bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - at_; }
    // Whether every field read well and nothing follows them.
    bool Whole() const { return good_ && at_ == bytes_.size(); }

private:
    std::span<const char> bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

void Encode(Writer& out, const PictureMessage& message)
{
    out.Put(message.Width);
    out.Put(message.Height);
    out.Put(static_cast<std::uint8_t>(message.Pages));
    // Only the count travels in the bytes; the receiver compares it with the descriptors that
    // arrive.
    out.Put(static_cast<std::uint32_t>(message.Planes.size()));
}

void Encode(Writer& out, const LoadMessage& message)
{
    out.Put(message.Button);
    out.Put(message.File);
    out.Put(message.Function);
    out.Put(message.Module);
}

void Encode(Writer& out, const RunMessage& message)
{
    out.Put(message.Button);
    // The count is cut before it is written, so it matches the entries that follow and stays
    // within what Decode accepts.
    const std::size_t settings = std::min(message.Settings.size(), kMostSettings);
    out.Put(static_cast<std::uint32_t>(settings));
    for (std::size_t i = 0; i < settings; ++i) {
        out.Put(message.Settings[i].Name.substr(0, kLongestName));
        out.Put(message.Settings[i].Value);
    }
}

void Encode(Writer& out, const LoadedMessage& message)
{
    out.Put(message.Function);
    out.Put(message.OtherTypeDefined);
}

void Encode(Writer& out, const RefusedMessage& message)
{
    out.Put(message.Reason);
}

void Encode(Writer& out, const RanMessage& message)
{
    out.Put(message.Replaced);
    // Cut before the count is written, as the settings of a run are.
    const std::size_t met = std::min(message.Met.size(), static_cast<std::size_t>(kMostParameters));
    out.Put(static_cast<std::uint32_t>(met));
    for (std::size_t i = 0; i < met; ++i) {
        const MetParameter& parameter = message.Met[i];
        out.Put(parameter.Name.substr(0, kLongestName));
        out.Put(static_cast<std::uint8_t>(parameter.Kind));
        out.Put(parameter.Lowest);
        out.Put(parameter.Highest);
        out.Put(parameter.First);
        out.Put(parameter.Value);
    }
    out.Put(message.Seconds);
}

// The frames go last, as many as there are.
void PutFrames(Writer& out, const std::vector<std::uint64_t>& frames)
{
    // No count goes before the frames: GetFrames reads eight bytes at a time to the end of the
    // message, so no field may be put after them.
    for (std::size_t i = 0; i < std::min(frames.size(), kStopFrames); ++i)
        out.Put(frames[i]);
}

void Encode(Writer& out, const ThrewMessage& message)
{
    out.Put(message.What);
    out.Put(message.LoadAddress);
    PutFrames(out, message.Frames);
}

void Encode(Writer& out, const StoppedMessage& message)
{
    // Four unused bytes after the four of the kind put the cause at offset 8, where a struct such
    // as StopReport aligns an eight-byte field. Decode reads the cause as 64 bits, so StopCause
    // must be that wide.
    out.Put(std::uint32_t{0});
    out.Put(message.Cause);
    out.Put(message.Detail);
    out.Put(message.LoadAddress);
    PutFrames(out, message.Frames);
}

void Encode(Writer& out, const StrayRowMessage& message)
{
    out.Put(message.Plane);
    out.Put(message.Row);
}

// The files are left closed, as many as the message says, for the
// descriptors beside it to take their places.
bool Decode(Reader& in, PictureMessage& message)
{
    std::uint8_t pages = 0;
    std::uint32_t files = 0;
    if (!in.Get(message.Width) || !in.Get(message.Height) || !in.Get(pages) || !in.Get(files))
        return false;
    // Checked while still plain numbers: the cast below then gives no value above AtOnce, and the
    // resize stays within kMostPictureFiles.
    if (message.Width < 0 || message.Height < 0 || pages > static_cast<std::uint8_t>(PagesTaken::AtOnce)
        || files > kMostPictureFiles)
        return false;
    message.Pages = static_cast<PagesTaken>(pages);
    message.Planes.resize(files);
    return true;
}

bool Decode(Reader& in, LoadMessage& message)
{
    return in.Get(message.Button) && in.Get(message.File) && in.Get(message.Function) && in.Get(message.Module);
}

bool Decode(Reader& in, RunMessage& message)
{
    std::uint32_t settings = 0;
    if (!in.Get(message.Button) || !in.Get(settings) || settings > kMostSettings)
        return false;
    message.Settings.resize(settings);
    for (ParameterSetting& setting : message.Settings)
        if (!in.Get(setting.Name) || setting.Name.size() > kLongestName || !in.Get(setting.Value))
            return false;
    return true;
}

bool Decode(Reader& in, LoadedMessage& message)
{
    return in.Get(message.Function) && in.Get(message.OtherTypeDefined);
}

bool Decode(Reader& in, RefusedMessage& message)
{
    return in.Get(message.Reason);
}

// A parameter the runner says it met is one that the rules let through.
bool Decode(Reader& in, MetParameter& parameter)
{
    std::uint8_t kind = 0;
    if (!in.Get(parameter.Name) || parameter.Name.empty() || parameter.Name.size() > kLongestName || !in.Get(kind)
        || kind > static_cast<std::uint8_t>(ParameterKind::Integer) || !in.Get(parameter.Lowest)
        || !in.Get(parameter.Highest) || !in.Get(parameter.First) || !in.Get(parameter.Value))
        return false;
    parameter.Kind = static_cast<ParameterKind>(kind);
    // Both ends count as within: for 0.1 to 5.0, the value 5.0 passes and 5.01 does not. A NaN
    // fails, since its comparisons are false.
    const auto within = [&](double value) { return value >= parameter.Lowest && value <= parameter.Highest; };
    return std::isfinite(parameter.Lowest) && std::isfinite(parameter.Highest) && parameter.Lowest < parameter.Highest
           && within(parameter.First) && within(parameter.Value);
}

bool Decode(Reader& in, RanMessage& message)
{
    std::uint32_t met = 0;
    if (!in.Get(message.Replaced) || !in.Get(met) || met > static_cast<std::uint32_t>(kMostParameters))
        return false;
    message.Met.resize(met);
    for (MetParameter& parameter : message.Met)
        if (!Decode(in, parameter))
            return false;
    return in.Get(message.Seconds) && std::isfinite(message.Seconds) && message.Seconds >= 0;
}

void GetFrames(Reader& in, std::vector<std::uint64_t>& frames)
{
    // Takes whole frames only. Nine bytes left give one frame and one spare byte, for which Whole
    // then refuses the message; so do frames beyond kStopFrames.
    while (in.Left() >= sizeof(std::uint64_t) && frames.size() < kStopFrames) {
        std::uint64_t frame = 0;
        in.Get(frame);
        frames.push_back(frame);
    }
}

bool Decode(Reader& in, ThrewMessage& message)
{
    if (!in.Get(message.What) || !in.Get(message.LoadAddress))
        return false;
    GetFrames(in, message.Frames);
    return true;
}

bool Decode(Reader& in, StoppedMessage& message)
{
    std::uint32_t unused = 0;
    std::int64_t cause = 0;
    if (!in.Get(unused) || !in.Get(cause) || !in.Get(message.Detail) || !in.Get(message.LoadAddress))
        return false;
    // The range check relies on Signal and Sanitizer being the lowest and highest causes; a cause
    // added outside them would be refused here.
    if (cause < static_cast<std::int64_t>(StopCause::Signal) || cause > static_cast<std::int64_t>(StopCause::Sanitizer))
        return false;
    message.Cause = static_cast<StopCause>(cause);
    GetFrames(in, message.Frames);
    return true;
}

bool Decode(Reader& in, StrayRowMessage& message)
{
    // The row has no upper limit here, since the message does not carry the picture's height.
    return in.Get(message.Plane) && in.Get(message.Row) && message.Plane >= 0 && message.Plane < 3 && message.Row >= 0;
}

// Room beside a datagram for the most descriptors a message may carry.
constexpr std::size_t kControlBytes = CMSG_SPACE(kMostPictureFiles * sizeof(int));

// The descriptors a message carries beside itself.
std::vector<int> DescriptorsOf(const PictureMessage& message)
{
    // Plain numbers, so the message's files must stay open until SendBytes returns.
    std::vector<int> files;
    for (const PosixFile& file : message.Planes)
        files.push_back(file.Descriptor());
    return files;
}

// Overload resolution prefers the plain function above for a picture; the other messages come here
// and send no descriptors.
template <class Message>
std::vector<int> DescriptorsOf(const Message&)
{
    return {};
}

bool SendBytes(int socket, const std::string& bytes, const std::vector<int>& files)
{
    // The control buffer below has room for kMostPictureFiles descriptors, and the copy into it
    // would run past its end with more.
    if (files.size() > kMostPictureFiles) {
        errno = EINVAL;
        return false;
    }
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[kControlBytes] = {};
    if (!files.empty()) {
        const std::size_t fileBytes = files.size() * sizeof(int);
        message.msg_control = control;
        // CMSG_SPACE counts the padding after the descriptors and CMSG_LEN does not. On 64-bit
        // Linux, three descriptors are 12 bytes after a 16-byte header: a length of 28 in a space
        // of 32.
        message.msg_controllen = CMSG_SPACE(fileBytes);
        cmsghdr* descriptors = CMSG_FIRSTHDR(&message);
        descriptors->cmsg_level = SOL_SOCKET;
        descriptors->cmsg_type = SCM_RIGHTS;
        descriptors->cmsg_len = CMSG_LEN(fileBytes);
        std::memcpy(CMSG_DATA(descriptors), files.data(), fileBytes);
    }
    // A signal can interrupt the call before anything is sent, so it is tried again. MSG_NOSIGNAL
    // turns a closed other end into an error instead of a SIGPIPE, which by default ends the
    // process.
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

template <class Messages>
bool Send(int socket, const Messages& message, std::uint32_t base)
{
    return std::visit(
        [&](const auto& each) {
            Writer out;
            // The kind follows the order of the variant's types, so reordering them changes the
            // messages and both ends must be built from the same order.
            out.Put(base + static_cast<std::uint32_t>(message.index()));
            Encode(out, each);
            return SendBytes(socket, out.Bytes(), DescriptorsOf(each));
        },
        message);
}

// Exactly as many descriptors as the picture says.
bool TakeDescriptors(PictureMessage& message, std::vector<PosixFile>& files)
{
    if (files.size() != message.Planes.size())
        return false;
    // Replaces the closed files that Decode made room for, in the order in which the descriptors
    // were sent.
    message.Planes = std::move(files);
    return true;
}

template <class Message>
bool TakeDescriptors(Message&, const std::vector<PosixFile>& files)
{
    return files.empty();
}

// One datagram, with the descriptors beside it; none once the other end has
// closed.
struct Datagram {
    std::string bytes;
    std::vector<PosixFile> files;
    bool cut = false;
};

std::optional<Datagram> ReceiveDatagram(int socket)
{
    Datagram datagram;
    datagram.bytes.resize(kLargestMessage);
    iovec part{datagram.bytes.data(), datagram.bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[kControlBytes] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the descriptors as they arrive, leaving no moment in which a program
    // started from another thread could inherit them.
    ssize_t received;
    do
        received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    // Runs before the result is looked at, so that descriptors that arrived are held by a
    // PosixFile on every way out. After a failed call the buffer is still zeroed and matches no
    // SCM_RIGHTS header.
    for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
        if (each->cmsg_level == SOL_SOCKET && each->cmsg_type == SCM_RIGHTS) {
            // The length includes the header: 28 less 16 leaves 12 bytes, three descriptors.
            const std::size_t count = (each->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int file;
                std::memcpy(&file, CMSG_DATA(each) + i * sizeof file, sizeof file);
                datagram.files.emplace_back(file);
            }
        }
    // Zero means that the other end has closed, since every message has at least its kind.
    if (received <= 0)
        return std::nullopt;
    // The kernel drops what does not fit and sets these flags; Receive refuses such a datagram
    // instead of reading part of it.
    datagram.cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    datagram.bytes.resize(static_cast<std::size_t>(received));
    return datagram;
}

// The message of kind `kind` among Messages, decoded whole from `in`.
template <class Messages, std::size_t Index = 0>
std::optional<Messages> DecodeKind(std::uint32_t kind, Reader& in)
{
    // Steps through the variant's types until Index reaches the kind, which turns a number known
    // only at run time into a type. Reply kind 105 arrives here as 4 and gives a StoppedMessage; a
    // number past the last type ends in none.
    if constexpr (Index == std::variant_size_v<Messages>) {
        return std::nullopt;
    } else {
        if (kind != Index)
            return DecodeKind<Messages, Index + 1>(kind, in);
        std::variant_alternative_t<Index, Messages> message;
        if (!Decode(in, message) || !in.Whole())
            return std::nullopt;
        return Messages(std::move(message));
    }
}

template <class Messages>
std::optional<Messages> Receive(int socket, std::uint32_t base)
{
    std::optional<Datagram> datagram = ReceiveDatagram(socket);
    if (!datagram || datagram->cut)
        return std::nullopt;
    Reader in(datagram->bytes);
    std::uint32_t kind = 0;
    // A kind below the base would wrap around in the subtraction that follows.
    if (!in.Get(kind) || kind < base)
        return std::nullopt;
    std::optional<Messages> message = DecodeKind<Messages>(kind - base, in);
    if (!message)
        return std::nullopt;
    // Only a new picture comes with descriptors, as many as it says.
    const bool fits = std::visit([&](auto& each) { return TakeDescriptors(each, datagram->files); }, *message);
    if (!fits)
        return std::nullopt;
    return message;
}

} // namespace

// The kind is the one that Receive maps to StoppedMessage, and the frames start as zeros.
StopReport::StopReport(StopCause cause, std::int64_t detail, std::uint64_t loadAddress)
    : Kind(kStoppedKind), Cause(cause), Detail(detail), LoadAddress(loadAddress), Frames{}
{
}

// The size of a report with its first `frames` entries filled: two frames add 16 bytes to the
// head. Sending more would make GetFrames take the unused zeros for frames.
std::size_t StopReport::Bytes(std::size_t frames)
{
    return kStopHeadBytes + std::min(frames, kStopFrames) * sizeof(std::uint64_t);
}

bool SendRunnerMessage(int socket, const RunnerRequest& request)
{
    return Send(socket, request, kRequestBase);
}

bool SendRunnerMessage(int socket, const RunnerReply& reply)
{
    return Send(socket, reply, kReplyBase);
}

// None stands alike for a closed socket, a failed call and a refused message, so the result alone
// does not tell them apart.
std::optional<RunnerRequest> ReceiveRunnerRequest(int socket)
{
    return Receive<RunnerRequest>(socket, kRequestBase);
}

std::optional<RunnerReply> ReceiveRunnerReply(int socket)
{
    return Receive<RunnerReply>(socket, kReplyBase);
}
