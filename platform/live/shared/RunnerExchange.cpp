#include "RunnerExchange.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace {

// Room for the longest text, an exception's message cut to fit.
constexpr std::size_t kLargestMessage = 64 * 1024;

} // namespace

std::vector<std::uint64_t> RunnerMessage::Frames() const
{
    std::vector<std::uint64_t> frames(Text.size() / sizeof(std::uint64_t));
    if (!frames.empty())
        std::memcpy(frames.data(), Text.data(), frames.size() * sizeof(std::uint64_t));
    return frames;
}

bool SendRunnerMessage(int socket, const RunnerMessageHead& head, std::string_view text, int file)
{
    std::vector<char> bytes(sizeof head + std::min(text.size(), kLargestMessage - sizeof head));
    std::memcpy(bytes.data(), &head, sizeof head);
    if (bytes.size() > sizeof head)
        std::memcpy(bytes.data() + sizeof head, text.data(), bytes.size() - sizeof head);
    iovec part{bytes.data(), bytes.size()};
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

std::optional<RunnerMessage> ReceiveRunnerMessage(int socket)
{
    std::vector<char> bytes(kLargestMessage);
    iovec part{bytes.data(), bytes.size()};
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
    RunnerMessage result;
    for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each))
        if (each->cmsg_level == SOL_SOCKET && each->cmsg_type == SCM_RIGHTS) {
            int file;
            std::memcpy(&file, CMSG_DATA(each), sizeof file);
            result.File = PosixFile(file);
        }
    // A message shorter than its head cannot come from the other end.
    if (received < static_cast<ssize_t>(sizeof result.Head))
        return std::nullopt;
    std::memcpy(&result.Head, bytes.data(), sizeof result.Head);
    result.Text.assign(bytes.data() + sizeof result.Head, static_cast<std::size_t>(received) - sizeof result.Head);
    return result;
}
