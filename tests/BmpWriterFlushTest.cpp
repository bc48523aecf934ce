#include "SaveSteps.h"

#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Warnings.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(BmpWriter, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "picture.bmp";
    saveSteps.clear();
    PatternedBitmap(5, 3).SaveToFile(path.c_str());
    ASSERT_EQ(saveSteps.size(), 3u);
    EXPECT_EQ(saveSteps[0].what, "flush file");
    EXPECT_EQ(fs::path(saveSteps[0].path).parent_path(), folder.Path());
    EXPECT_EQ(saveSteps[0].bytes, 54 + 3 * 16);  // every byte written by then
    EXPECT_EQ(saveSteps[1].what, "rename");
    EXPECT_EQ(saveSteps[1].path, saveSteps[0].path);
    EXPECT_EQ(saveSteps[1].to, path.string());
    EXPECT_EQ(saveSteps[2].what, "flush folder");
    EXPECT_EQ(saveSteps[2].path, folder.Path().string());
}

// Before the rename a failed flush fails the save and keeps the old file;
// after it the new file has replaced the old one, and the save succeeds with
// a warning of the risk that is left.
TEST(BmpWriter, AFailedFlushBeforeTheRenameFailsTheSaveAndOneAfterItIsAWarning)
{
    struct Case {
        const char* name;
        int fileFlushError;
        int folderOpenError;
        int folderFlushError;
        const char* error;    // after the quoted path; nullptr for a save that succeeds
        const char* warning;  // after the quoted path; nullptr for none
    };
    const Case cases[] = {
        {"file flush fails", EIO, 0, 0, ": Input/output error.", nullptr},
        // A folder that can be written but not read (mode 0333), for anyone but root.
        {"folder cannot be opened", 0, EACCES, 0, nullptr,
         " is saved, but it may not survive a power cut: the folder that holds it cannot be flushed to the disk "
         "(Permission denied)."},
        {"folder flush fails", 0, 0, EIO, nullptr,
         " is saved, but it may not survive a power cut: the folder that holds it cannot be flushed to the disk "
         "(Input/output error)."},
        // A file system that cannot flush folders has nothing more to wait for.
        {"folder cannot be flushed there", 0, 0, EINVAL, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        const fs::path path = folder.Write("picture.bmp", old);
        const std::string quoted = InQuotes(path);
        failFileFlush = c.fileFlushError;
        failFolderOpen = c.folderOpenError;
        failFolderFlush = c.folderFlushError;
        if (c.error)
            EXPECT_THROW_MESSAGE(PatternedBitmap(2, 2).SaveToFile(path.c_str()), EFCreateError,
                                 "Cannot save " + quoted + c.error);
        else
            EXPECT_NO_THROW(PatternedBitmap(2, 2).SaveToFile(path.c_str()));
        EXPECT_EQ(ReadBytes(path).size(), c.error ? old.size() : 54u + 2 * 8);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
        std::vector<std::string> warnings;
        for (const String& warning : TakeWarnings())
            warnings.push_back(warning.str());
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{quoted + c.warning} : std::vector<std::string>{});
    }
}
