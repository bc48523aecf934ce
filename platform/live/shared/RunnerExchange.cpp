#include "RunnerExchange.h"

#include <algorithm>
#include <cerrno>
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

// A message's kind is its place among the messages of its direction, after
// a base of that direction's own, so that no request reads as a reply.
constexpr std::uint32_t kRequestBase = 1;
constexpr std::uint32_t kReplyBase = 101;
constexpr std::uint32_t kStoppedKind = kReplyBase + 4;
static_assert(std::is_same_v<std::variant_alternative_t<4, RunnerReply>, StoppedMessage>);

constexpr std::size_t kStopHeadBytes = offsetof(StopReport, Frames);

class Writer {
public:
    template <class Number>
    void Put(Number number)
    {
        bytes_.append(reinterpret_cast<const char*>(&number), sizeof number);
    }
    void Put(bool flag) { Put<std::uint8_t>(flag ? 1 : 0); }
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
        if (!good_ || bytes_.size() - at_ < sizeof number)
            return good_ = false;
        std::memcpy(&number, bytes_.data() + at_, sizeof number);
        at_ += sizeof number;
        return true;
    }
    bool Get(bool& flag)
    {
        std::uint8_t byte = 0;
        if (!Get(byte) || byte > 1)
            return good_ = false;
        flag = byte == 1;
        return true;
    }
    bool Get(std::string& text)
    {
        std::uint32_t size = 0;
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
}

void Encode(Writer& out, const ThrewMessage& message)
{
    out.Put(message.What);
}

void Encode(Writer& out, const StoppedMessage& message)
{
    out.Put(std::uint32_t{0});
    out.Put(message.Cause);
    out.Put(message.Detail);
    out.Put(message.LoadAddress);
    for (std::size_t i = 0; i < std::min(message.Frames.size(), kStopFrames); ++i)
        out.Put(message.Frames[i]);
}

void Encode(Writer& out, const StrayRowMessage& message)
{
    out.Put(message.Plane);
    out.Put(message.Row);
}

bool Decode(Reader& in, PictureMessage& message)
{
    return in.Get(message.Width) && in.Get(message.Height) && message.Width >= 0 && message.Height >= 0;
}

bool Decode(Reader& in, LoadMessage& message)
{
    return in.Get(message.Button) && in.Get(message.File) && in.Get(message.Function) && in.Get(message.Module);
}

bool Decode(Reader& in, RunMessage& message)
{
    return in.Get(message.Button);
}

bool Decode(Reader& in, LoadedMessage& message)
{
    return in.Get(message.Function) && in.Get(message.OtherTypeDefined);
}

bool Decode(Reader& in, RefusedMessage& message)
{
    return in.Get(message.Reason);
}

bool Decode(Reader& in, RanMessage& message)
{
    return in.Get(message.Replaced);
}

bool Decode(Reader& in, ThrewMessage& message)
{
    return in.Get(message.What);
}

bool Decode(Reader& in, StoppedMessage& message)
{
    std::uint32_t unused = 0;
    std::int64_t cause = 0;
    if (!in.Get(unused) || !in.Get(cause) || !in.Get(message.Detail) || !in.Get(message.LoadAddress))
        return false;
    if (cause < static_cast<std::int64_t>(StopCause::Signal) || cause > static_cast<std::int64_t>(StopCause::Sanitizer))
        return false;
    message.Cause = static_cast<StopCause>(cause);
    while (in.Left() >= sizeof(std::uint64_t) && message.Frames.size() < kStopFrames) {
        std::uint64_t frame = 0;
        in.Get(frame);
        message.Frames.push_back(frame);
    }
    return true;
}

bool Decode(Reader& in, StrayRowMessage& message)
{
    return in.Get(message.Plane) && in.Get(message.Row) && message.Plane >= 0 && message.Plane < 3 && message.Row >= 0;
}

// The descriptor a message carries beside itself, if any.
int DescriptorOf(const PictureMessage& message)
{
    return message.Planes.Descriptor();
}

template <class Message>
int DescriptorOf(const Message&)
{
    return -1;
}

bool SendBytes(int socket, const std::string& bytes, int file)
{
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (file >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* descriptor = CMSG_FIRSTHDR(&message);
        descriptor->cmsg_level = SOL_SOCKET;
        descriptor->cmsg_type = SCM_RIGHTS;
        descriptor->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(descriptor), &file, sizeof file);
    }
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
            out.Put(base + static_cast<std::uint32_t>(message.index()));
            Encode(out, each);
            return SendBytes(socket, out.Bytes(), DescriptorOf(each));
        },
        message);
}

bool TakeDescriptor(PictureMessage& message, PosixFile file)
{
    message.Planes = std::move(file);
    return message.Planes.IsOpen();
}

template <class Message>
bool TakeDescriptor(Message&, PosixFile file)
{
    return !file.IsOpen();
}

// One datagram, with the descriptor beside it, if any; none once the other
// end has closed.
struct Datagram {
    std::string bytes;
    PosixFile file;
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
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do
        received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
        if (each->cmsg_level == SOL_SOCKET && each->cmsg_type == SCM_RIGHTS) {
            int file;
            std::memcpy(&file, CMSG_DATA(each), sizeof file);
            datagram.file = PosixFile(file);
        }
    if (received <= 0)
        return std::nullopt;
    datagram.cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    datagram.bytes.resize(static_cast<std::size_t>(received));
    return datagram;
}

// The message of kind `kind` among Messages, decoded whole from `in`.
template <class Messages, std::size_t Index = 0>
std::optional<Messages> DecodeKind(std::uint32_t kind, Reader& in)
{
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
    if (!in.Get(kind) || kind < base)
        return std::nullopt;
    std::optional<Messages> message = DecodeKind<Messages>(kind - base, in);
    if (!message)
        return std::nullopt;
    // Only the new picture comes with a descriptor, and never without one.
    const bool fits = std::visit([&](auto& each) { return TakeDescriptor(each, std::move(datagram->file)); }, *message);
    if (!fits)
        return std::nullopt;
    return message;
}

} // namespace

StopReport::StopReport(StopCause cause, std::int64_t detail, std::uint64_t loadAddress)
    : Kind(kStoppedKind), Cause(cause), Detail(detail), LoadAddress(loadAddress), Frames{}
{
}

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

std::optional<RunnerRequest> ReceiveRunnerRequest(int socket)
{
    return Receive<RunnerRequest>(socket, kRequestBase);
}

std::optional<RunnerReply> ReceiveRunnerReply(int socket)
{
    return Receive<RunnerReply>(socket, kReplyBase);
}
