#include "ScriptedClock.h"
#include <QtBridge.h>
#include <WindowTesting.h>

#include <PatternedBitmap.h>
#include <SysUtils.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path ProgramFolder()
{
    return ExtractFilePath(Application->ExeName()).c_str();
}

// A file the test expects the program to write beside itself, removed
// before and after.
struct SavedFile {
    explicit SavedFile(const std::string& name) : path(ProgramFolder() / name) { std::filesystem::remove_all(path); }
    ~SavedFile() { std::filesystem::remove_all(path); }
    bool Exists() const { return std::filesystem::is_regular_file(path); }
    std::filesystem::path path;
};

void ClickSave()
{
    QTest::mouseClick(ControlWidget("ButtonSave"), Qt::LeftButton);
}

bool SameBitmaps(TBitmap& a, TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(3 * a.Width())))
            return false;
    return true;
}

} // namespace

TEST(SaveCommand, NameTakesTheTimeFromThe24HourClockAndTheDateFromTheRegion)
{
    struct Case {
        const char* locale;
        // What the locale's own time and date formats (%X, %x) show.
        String regionalTime;
        String regionalDate;
        std::vector<String> clock;
        std::string name;
    };
    const Case cases[] = {
        // Where the regional time is the 24-hour clock already, the names are
        // those the regional text gave.
        {"C", "14:05:09", "03/07/24", {"14:05:09"}, "Image-03-07-24-14-05.bmp"},
        {"en_GB", "14:05:09", "07/03/24", {"14:05:09"}, "Image-07-03-24-14-05.bmp"},
        {"de_DE", "14:05:09", "07.03.2024", {"14:05:09"}, "Image-07.03.2024-14-05.bmp"},
        {"pl_PL", "09:05:07", "07.03.2024", {"09:05:07"}, "Image-07.03.2024-09-05.bmp"},
        // AM and PM: the same hour twelve hours apart is two names.
        {"en_US", "02:05:07 PM", "03/07/2024", {"14:05:07"}, "Image-03-07-2024-14-05.bmp"},
        {"en_US", "02:05:07 AM", "03/07/2024", {"02:05:07"}, "Image-03-07-2024-02-05.bmp"},
        // Multi-byte characters and other digits stay out of the time part.
        {"ja_JP", "11時49分07秒", "2024年03月07日", {"11:49:07"}, "Image-2024年03月07日-11-49.bmp"},
        {"ja_JP", "11時59分07秒", "2024年03月07日", {"11:59:07"}, "Image-2024年03月07日-11-59.bmp"},
        {"fa_IR", "۱۴:۰۵:۰۹", "۲۴/۰۳/۰۷", {"14:05:09"}, "Image-۲۴-۰۳-۰۷-14-05.bmp"},
        // Characters 5 and 4 come from the first two readings, 2 and 1 from
        // the last two: a save across the hour mixes them.
        {"C", "14:00:00", "03/09/24", {"13:59:59", "13:59:59", "14:00:00", "14:00:00"},
         "Image-03-09-24-14-59.bmp"},
    };
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 6, 4);
    ScriptedClock clock;
    RunWindow({.Clock = &clock}, [&] {
        OpenThroughDialog(picture);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.locale) + " " + c.name);
            SavedFile saved(c.name);
            clock.Show(c.clock, c.regionalDate, c.regionalTime);
            ClickSave();
            EXPECT_TRUE(saved.Exists());
            EXPECT_EQ(clock.log, "clock clock clock clock date ");
        }
    });
}

TEST(SaveCommand, WritesTheResultViewAsItIs)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 9, 7);
    ScriptedClock clock({"10:30:00"}, "2024-04-01");
    RunWindow({.Clock = &clock}, [&] {
        OpenThroughDialog(picture);
        TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        for (const char* filter : {"", "Button2"}) {
            SCOPED_TRACE(filter);
            if (*filter)
                QTest::mouseClick(ControlWidget(filter), Qt::LeftButton);
            SavedFile saved("Image-2024-04-01-10-30.bmp");
            ClickSave();
            ASSERT_TRUE(saved.Exists());
            TBitmap written;
            written.LoadFromFile(saved.path.c_str());
            // Right after opening that is the rectangle, not the picture.
            EXPECT_TRUE(SameBitmaps(written, result));
        }
    });
}

TEST(SaveCommand, ConfirmsOnTheButtonUntilTheTimersEvent)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 4, 4);
    ScriptedClock clock({"08:15:00"}, "2024-05-01");
    RunWindow({.Clock = &clock}, [&] {
        OpenThroughDialog(picture);
        SavedFile saved("Image-2024-05-01-08-15.bmp");

        ClickSave();
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
        EXPECT_TRUE(Form1->Timer1->Enabled());

        // A second save while the confirmation shows writes the file again.
        std::filesystem::remove(saved.path);
        ClickSave();
        EXPECT_TRUE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
        EXPECT_TRUE(Form1->Timer1->Enabled());

        // The event comes at once instead of three seconds after the save.
        Form1->Timer1->SetInterval(0);
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->ButtonSave->Caption() == "save"; }, 5000));
        EXPECT_FALSE(Form1->Timer1->Enabled());

        // "save" has no accelerator: Alt+S no longer saves, a click still does.
        std::filesystem::remove(saved.path);
        PressAcceleratorAndWaitOutItsClick(Qt::Key_S);
        EXPECT_FALSE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "save");
        ClickSave();
        EXPECT_TRUE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
    });
}

TEST(SaveCommand, FailedSaveChangesNeitherCaptionNorTimer)
{
    const std::string name = "Image-2024-06-01-12-00.bmp";
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 4, 4);
    ScriptedClock clock({"12:00:00"}, "2024-06-01");
    RunWindow({.Clock = &clock}, [&] {
        OpenThroughDialog(picture);
        SavedFile saved(name);
        // A folder stands where the file would go.
        std::filesystem::create_directory(saved.path);
        const QString box = ErrorBoxOf(ClickSave);
        EXPECT_TRUE(box.contains(PathToQString(saved.path))) << box.toStdString();
        EXPECT_FALSE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "&save");
        EXPECT_FALSE(Form1->Timer1->Enabled());
        for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder()))
            EXPECT_EQ(entry.path().filename().string().find(name + "."), std::string::npos)
                << "left behind: " << entry.path();
    });
}
