#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// This program is linked with --wrap=fsync and --wrap=rename: the writer's
// flushes and its rename pass through here, are logged in order, and a test
// can make a flush fail as a failing disk would.
namespace {

namespace fs = std::filesystem;

struct Step {
    std::string what;  // "flush file", "flush folder" or "rename"
    std::string path;  // what was flushed, or the name renamed from
    std::string to;
    long long bytes = 0;  // of a flushed file
};

std::vector<Step> steps;
int failFileFlush = 0;    // errno for the next flush of a file, or 0
int failFolderFlush = 0;  // errno for the next flush of a folder, or 0

std::string PathOf(int descriptor)
{
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

} // namespace

extern "C" int __real_fsync(int descriptor);
extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_fsync(int descriptor)
{
    struct stat status {};
    ::fstat(descriptor, &status);
    const bool folder = S_ISDIR(status.st_mode);
    steps.push_back({folder ? "flush folder" : "flush file", PathOf(descriptor), "", status.st_size});
    if (int& fail = folder ? failFolderFlush : failFileFlush; fail) {
        errno = std::exchange(fail, 0);
        return -1;
    }
    return __real_fsync(descriptor);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
    steps.push_back({"rename", from, to});
    return __real_rename(from, to);
}

TEST(BmpWriter, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "picture.bmp";
    steps.clear();
    PatternedBitmap(5, 3).SaveToFile(path.c_str());
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].what, "flush file");
    EXPECT_EQ(fs::path(steps[0].path).parent_path(), folder.Path());
    EXPECT_EQ(steps[0].bytes, 54 + 3 * 16);  // every byte written by then
    EXPECT_EQ(steps[1].what, "rename");
    EXPECT_EQ(steps[1].path, steps[0].path);
    EXPECT_EQ(steps[1].to, path.string());
    EXPECT_EQ(steps[2].what, "flush folder");
    EXPECT_EQ(steps[2].path, folder.Path().string());
}

TEST(BmpWriter, AFailedFlushIsAFailedSave)
{
    struct Case {
        const char* name;
        int fileError;
        int folderError;
        // The message around the file's quoted path; no `after` for a save that succeeds.
        const char* before;
        const char* after;
        bool replaced;  // the old file gave way to the new one
    };
    const Case cases[] = {
        {"file flush fails", EIO, 0, "Cannot save ", ": Input/output error.", false},
        {"folder flush fails", 0, EIO, "",
         " is written, but may be lost if the power fails now: its folder cannot be flushed to the disk "
         "(Input/output error).",
         true},
        // A file system that cannot flush folders has nothing more to wait for.
        {"folder cannot be flushed there", 0, EINVAL, "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        const fs::path path = folder.Write("picture.bmp", old);
        failFileFlush = c.fileError;
        failFolderFlush = c.folderError;
        if (c.after)
            EXPECT_THROW_MESSAGE(PatternedBitmap(2, 2).SaveToFile(path.c_str()), EFCreateError,
                                 c.before + InQuotes(path) + c.after);
        else
            EXPECT_NO_THROW(PatternedBitmap(2, 2).SaveToFile(path.c_str()));
        EXPECT_EQ(ReadBytes(path).size(), c.replaced ? 54u + 2 * 8 : old.size());
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
    }
}
