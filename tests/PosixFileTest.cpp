/*
 * Checks that OpenForReading refuses pipes, sockets, devices and folders with a message naming the
 * kind, and opens a regular file for ordinary reading. The refusals go through OpenWithoutWaiting,
 * which keeps an open that blocks from hanging the test run.
 */
#include <ExpectThrowMessage.h>
#include <PosixFile.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A Unix socket bound to `path`, closed at the end of the test.
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed address supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "bind " << path << ": " << std::strerror(errno);
    }
    ~BoundSocket() { ::close(descriptor_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int descriptor_;
};

// The first block device under /dev, if there is one.
fs::path SomeBlockDevice()
{
    // With an error code, a /dev that cannot be listed gives an empty range instead of an
    // exception, and the result is then the empty path.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/dev", ignored))
        if (entry.is_block_file(ignored))
            return entry.path();
    return {};
}

// Opens `path` on a thread of its own. Should the open wait for a writer, the
// test fails and a writer comes, so that the test ends either way.
void OpenWithoutWaiting(const fs::path& path)
{
    auto opening = std::async(std::launch::async, [&] { OpenForReading(path.string()); });
    // Opening a pipe for reading normally blocks until a writer comes, and the future would wait
    // for its thread. The write end opened below lets that reader go on; O_NONBLOCK keeps this
    // second open from waiting itself.
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "OpenForReading(" << path << ") waits";
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // Rethrows here what OpenForReading threw on the other thread, so the caller can check the
    // exception.
    opening.get();
}

TEST(OpenForReading, RefusesAtOnceWhatIsNotARegularFile)
{
    TemporaryFolder folder;
    const fs::path pipe = folder.Path() / "pipe.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path socket = folder.Path() / "socket.bmp";
    const BoundSocket bound(socket);
    const fs::path link = folder.Path() / "link-to-pipe.bmp";
    fs::create_symlink(pipe, link);

    struct Case {
        fs::path path;
        const char* kind;
    };
    // The link is judged by the pipe it leads to, yet the message quotes the link's own path.
    std::vector<Case> cases = {{pipe, "a named pipe"},
                               {link, "a named pipe"},
                               {socket, "a socket"},
                               {"/dev/null", "a character device"},
                               {folder.Path(), "a folder"}};
    // Not every machine shows a block device, so this case is added only where one is found.
    if (const fs::path device = SomeBlockDevice(); !device.empty())
        cases.push_back({device, "a block device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THROW_MESSAGE(OpenWithoutWaiting(c.path), EFOpenError,
                             InQuotes(c.path) + " is " + c.kind + ", not a picture file.");
    }
}

TEST(OpenForReading, RegularFileReadsAsUsual)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> bytes = {'B', 'M', 1, 2};
    const PosixFile file = OpenForReading(folder.Write("small.bmp", bytes).string());
    ASSERT_TRUE(file.IsOpen());
    // The descriptor handed out must be in blocking mode, whatever way it was opened.
    EXPECT_EQ(::fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    // Larger than the file, so the count of 4 shows that reading stopped at its end. The spare
    // bytes are cut off before the comparison.
    std::vector<std::uint8_t> read(8);
    EXPECT_EQ(::read(file.Descriptor(), read.data(), read.size()), 4);
    read.resize(4);
    EXPECT_EQ(read, bytes);
}

} // namespace
