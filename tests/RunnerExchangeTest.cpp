/*
 * Checks which messages the receiving functions accept, by sending datagrams over a socket pair
 * inside one process. The first test encodes a request with SendRunnerMessage, takes its raw bytes
 * off a socket and sends them again with a number of descriptors chosen by the case, so that the
 * number the bytes state and the number that travels can differ. Those descriptors are copies of
 * one pipe's writing end, so reading the pipe tells whether a copy is still open. The second test
 * sends and receives whole messages and compares the values in them.
 */
#include <RunnerExchange.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of a socket pair such as the program and the runner share.
struct SocketPair {
    SocketPair()
    {
        int ends[2];
        // SOCK_SEQPACKET keeps the bounds of each message, so one receive takes one message and
        // not the start of the next.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        sending = PosixFile(ends[0]);
        receiving = PosixFile(ends[1]);
    }
    PosixFile sending;
    PosixFile receiving;
};

// A pipe whose writing end is what goes beside the messages: once every copy
// of it is closed, reading the other end finds the end of the pipe.
struct Pipe {
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        reading = PosixFile(ends[0]);
        writing = PosixFile(ends[1]);
    }
    std::vector<PosixFile> CopiesOfWritingEnd(std::size_t count) const
    {
        std::vector<PosixFile> copies;
        // A copy shares the pipe's writing end with the original, so the pipe ends only when the
        // original and the copies are closed, in whatever order.
        for (std::size_t i = 0; i < count; ++i)
            copies.emplace_back(::fcntl(writing.Descriptor(), F_DUPFD_CLOEXEC, 0));
        return copies;
    }
    bool WritingEndOpenSomewhere() const
    {
        char byte;
        // Nothing is written to the pipe, so a read gives 0, the end of the pipe, once no writing
        // end is open, and -1 with EAGAIN while one is. Without O_NONBLOCK the read would block in
        // the second case.
        return ::read(reading.Descriptor(), &byte, 1) != 0;
    }
    PosixFile reading;
    PosixFile writing;
};

// The bytes of `request` as they travel, with the descriptors that came
// beside them closed.
std::string BytesOf(const RunnerRequest& request)
{
    const SocketPair pair;
    EXPECT_TRUE(SendRunnerMessage(pair.sending.Descriptor(), request));
    std::string bytes(64 * 1024, '\0');
    // A plain recv offers no room for control data, so the kernel closes the descriptors that came
    // with the message and hands over the bytes alone.
    const ssize_t received = ::recv(pair.receiving.Descriptor(), bytes.data(), bytes.size(), 0);
    EXPECT_GT(received, 0);
    bytes.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    return bytes;
}

// `bytes` as one datagram with `files` beside it.
void SendWith(int socket, const std::string& bytes, const std::vector<PosixFile>& files)
{
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // CMSG_SPACE counts the padding after the data and CMSG_LEN does not: on 64-bit Linux, 13
    // descriptors are 52 bytes of data, which make a length of 68 in a space of 72.
    std::vector<char> control(CMSG_SPACE(files.size() * sizeof(int)));
    // Without files msg_control stays null, so the datagram carries no control message at all
    // rather than one with zero descriptors.
    if (!files.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* descriptors = CMSG_FIRSTHDR(&message);
        descriptors->cmsg_level = SOL_SOCKET;
        descriptors->cmsg_type = SCM_RIGHTS;
        descriptors->cmsg_len = CMSG_LEN(files.size() * sizeof(int));
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int file = files[i].Descriptor();
            std::memcpy(CMSG_DATA(descriptors) + i * sizeof file, &file, sizeof file);
        }
    }
    EXPECT_EQ(::sendmsg(socket, &message, 0), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
}

} // namespace

// A picture comes with exactly as many descriptors as it says it has, and
// every other request with none; what is refused leaves none of the
// descriptors that came with it open.
TEST(RunnerExchange, DescriptorsComeOnlyAsAPictureSaysThem)
{
    enum class Request { Picture, Run };
    struct Case {
        const char* what;
        Request request;
        std::size_t says;
        std::size_t sent;
        bool taken;
    };
    const Case cases[] = {
        {"a picture with as many as it says", Request::Picture, 12, 12, true},
        {"a picture with one", Request::Picture, 1, 1, true},
        {"an empty picture with none", Request::Picture, 0, 0, true},
        {"a picture with one fewer", Request::Picture, 12, 11, false},
        {"a picture with one more", Request::Picture, 12, 13, false},
        {"a picture with none", Request::Picture, 1, 0, false},
        {"a run with none", Request::Run, 0, 0, true},
        {"a run with one", Request::Run, 0, 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Pipe pipe;
        std::string bytes;
        // The number of descriptors stated in the bytes comes from the planes given here. The
        // copies themselves are closed by the end of the statement, so they cannot keep the pipe
        // open later.
        if (test.request == Request::Picture)
            bytes = BytesOf(PictureMessage{640, 480, PagesTaken::AsTouched, pipe.CopiesOfWritingEnd(test.says)});
        else
            bytes = BytesOf(RunMessage{4});
        const SocketPair pair;
        SendWith(pair.sending.Descriptor(), bytes, pipe.CopiesOfWritingEnd(test.sent));
        // The copies given to SendWith were temporaries and are closed by now. With the pipe's own
        // end closed too, the only ones left travel in the socket, and after the receive they are
        // the receiver's to close.
        pipe.writing.Close();
        std::optional<RunnerRequest> received = ReceiveRunnerRequest(pair.receiving.Descriptor());
        ASSERT_EQ(received.has_value(), test.taken);
        if (!test.taken) {
            EXPECT_FALSE(pipe.WritingEndOpenSomewhere());
            continue;
        }
        if (test.request == Request::Picture) {
            const auto& picture = std::get<PictureMessage>(*received);
            EXPECT_EQ(picture.Width, 640);
            EXPECT_EQ(picture.Height, 480);
            ASSERT_EQ(picture.Planes.size(), test.says);
            for (const PosixFile& file : picture.Planes)
                EXPECT_TRUE(file.IsOpen());
        }
        if (test.sent > 0) {
            EXPECT_TRUE(pipe.WritingEndOpenSomewhere());
        }
        // Letting the message go must close the descriptors it owns; one left open would show as a
        // pipe that has not ended.
        received.reset();
        EXPECT_FALSE(pipe.WritingEndOpenSomewhere());
    }
}

// A run's values go with it by name, and its reply brings the parameters it
// met; a parameter that no rule lets through refuses the reply whole.
TEST(RunnerExchange, ParametersGoWithTheRunAndComeBackWithItsReply)
{
    const SocketPair pair;
    // 1.37 has no exact binary form, so the exact comparison below holds only if the double
    // arrives without any rounding.
    ASSERT_TRUE(SendRunnerMessage(pair.sending.Descriptor(), RunnerRequest(RunMessage{1, {{"gamma", 1.37}, {"level", 17}}})));
    const std::optional<RunnerRequest> request = ReceiveRunnerRequest(pair.receiving.Descriptor());
    ASSERT_TRUE(request && std::holds_alternative<RunMessage>(*request));
    const RunMessage& run = std::get<RunMessage>(*request);
    ASSERT_EQ(run.Settings.size(), 2u);
    EXPECT_EQ(run.Settings[0].Name, "gamma");
    EXPECT_EQ(run.Settings[0].Value, 1.37);
    EXPECT_EQ(run.Settings[1].Name, "level");

    struct Case {
        const char* what;
        MetParameter met;
        bool taken;
    };
    const Case cases[] = {
        {"a parameter as the rules let it through", {"level", ParameterKind::Integer, 0, 255, 128, 17}, true},
        {"a value outside its bounds", {"level", ParameterKind::Integer, 0, 255, 128, 300}, false},
        {"bounds not in order", {"level", ParameterKind::Integer, 255, 0, 128, 17}, false},
        {"a bound that is not finite", {"gamma", ParameterKind::Floating, 0, HUGE_VAL, 1, 1}, false},
        {"no name", {"", ParameterKind::Floating, 0, 1, 0, 0}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(SendRunnerMessage(pair.sending.Descriptor(), RunnerReply(RanMessage{"", {test.met}})));
        const std::optional<RunnerReply> reply = ReceiveRunnerReply(pair.receiving.Descriptor());
        ASSERT_EQ(reply.has_value(), test.taken);
        if (reply) {
            const RanMessage& ran = std::get<RanMessage>(*reply);
            ASSERT_EQ(ran.Met.size(), 1u);
            EXPECT_EQ(ran.Met[0].Name, test.met.Name);
            EXPECT_EQ(ran.Met[0].Value, test.met.Value);
        }
    }
}
