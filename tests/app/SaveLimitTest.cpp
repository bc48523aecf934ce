#include "ScriptedClock.h"
#include <WindowTesting.h>

#include <ExpectThrowMessage.h>
#include <PatternedBitmap.h>
#include <SysUtils.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

// This program lies in a folder of its own, so everything a save leaves
// beside it is this test's.

namespace {

namespace fs = std::filesystem;

// The system refuses to let this process's files grow past `bytes` for as
// long as the object lives, as `ulimit -f` does. What the system does to a
// write past it is up to the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

std::vector<std::string> ProgramFolderNames()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ExtractFilePath(Application->ExeName()).c_str()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

QString ErrorBoxOfSave()
{
    return ErrorBoxOf([] { QTest::mouseClick(ControlWidget("ButtonSave"), Qt::LeftButton); });
}

} // namespace

TEST(SaveCommand, OverTheFileSizeLimitReportsTheCauseAndKeepsTheOldFile)
{
    TemporaryFolder folder;
    const fs::path picture = folder.Path() / "picture.bmp";
    PatternedBitmap(64, 64).SaveToFile(picture.c_str());  // a file of 12 342 bytes
    const std::string name = "Image-2024-06-01-12-00.bmp";
    ScriptedClock clock({"12:00:00"}, "2024-06-01");
    RunWindow({.Clock = &clock}, [&] {
        const std::vector<std::string> before = ProgramFolderNames();
        OpenThroughDialog(picture);
        ASSERT_EQ(ErrorBoxOfSave(), "");
        const fs::path saved = fs::path(ExtractFilePath(Application->ExeName()).c_str()) / name;
        const std::vector<std::uint8_t> old = ReadBytes(saved);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);

        QString box;
        {
            const FileSizeLimit limit(4096);
            box = ErrorBoxOfSave();
        }
        EXPECT_EQ(box.toStdString(), "Cannot save " + InQuotes(saved) + ": " + std::strerror(EFBIG) + ".");
        EXPECT_EQ(ReadBytes(saved), old);
        std::vector<std::string> expected = before;
        expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ProgramFolderNames(), expected);  // no temporary file is left

        // The program goes on: without the limit the same save succeeds.
        EXPECT_EQ(ErrorBoxOfSave(), "");
        EXPECT_NE(ReadBytes(saved), old);
        fs::remove(saved);
    });
}
