/*
 * Clicks the form's save button and checks the file that appears in the program's folder, along
 * with the button's caption and the timer. Each test writes a patterned picture, opens it through
 * the dialog and sets a scripted clock, so that the file's name is known before the click. The
 * order of the locals matters: the file's guard clears the name first, the clock then takes over
 * as time source, and both go in reverse at the end of the scope.
 */
#include "WindowTesting.h"

#include <PatternedBitmap.h>
#include <SysUtils.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The clock and its texts as a test sets them: reading i gives times[i]
// (the last one once they run out), and every conversion is logged.
class ScriptedClock : public DateTimeSource {
public:
    // Makes itself the program's time source, and its destructor sets the source to null whichever
    // clock is set then. So one clock must be gone before the next is made. `times` must hold at
    // least one text.
    ScriptedClock(std::vector<String> times, String date) : times_(std::move(times)), date_(std::move(date))
    {
        SetDateTimeSource(this);
    }
    ~ScriptedClock() override { SetDateTimeSource(nullptr); }

    // The time returned is not a real one: its seconds since the epoch are the number of the
    // reading, which TimeToStr turns back into an index. The third reading is 2 seconds and gives
    // times_[2]; with a single text the index is held at 0.
    TDateTime Now() override { return TDateTime(std::chrono::seconds(readings_++)); }
    String TimeToStr(TDateTime time) override
    {
        log += "time ";
        const auto reading = static_cast<std::size_t>(time.time_since_epoch() / std::chrono::seconds(1));
        return times_[std::min(reading, times_.size() - 1)];
    }
    String DateToStr(TDateTime) override
    {
        log += "date ";
        return date_;
    }

    std::string log;

private:
    std::vector<String> times_;
    String date_;
    int readings_ = 0;
};

std::filesystem::path ProgramFolder()
{
    return ExtractFilePath(Application->ExeName()).c_str();
}

// A file the test expects the program to write beside itself, removed
// before and after.
struct SavedFile {
    // Uses remove_all because a test may put a folder at this path, which must go too. Exists()
    // counts regular files only, so such a folder is not taken for a saved picture.
    explicit SavedFile(const std::string& name) : path(ProgramFolder() / name) { std::filesystem::remove_all(path); }
    ~SavedFile() { std::filesystem::remove_all(path); }
    bool Exists() const { return std::filesystem::is_regular_file(path); }
    std::filesystem::path path;
};

std::filesystem::path WritePicture(const TemporaryFolder& folder, int width, int height)
{
    const std::filesystem::path path = folder.Path() / "picture.bmp";
    PatternedBitmap(width, height).SaveToFile(path.c_str());
    return path;
}

void ClickSave()
{
    QTest::mouseClick(ControlWidget("ButtonSave"), Qt::LeftButton);
}

// Sizes are compared first, so that each row asked for exists in both bitmaps. Only the 3 bytes of
// each pixel count; any padding at a row's end is left out.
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

TEST(SaveCommand, NameIsBuiltFromFourTimeReadingsAndTheDate)
{
    struct Case {
        std::vector<String> times;
        String date;
        std::string name;
    };
    // The hour is characters 1 and 2 of the time text and the minute characters 4 and 5, whatever
    // they are. "9:05:07" has no leading zero, so it gives "9:" and "5:".
    const Case cases[] = {
        {{"14:05:09"}, "2024-03-07", "Image-2024-03-07-14-05.bmp"},
        {{"9:05:07"}, "2024-03-08", "Image-2024-03-08-9:-5:.bmp"},
        // Characters 5 and 4 come from the first two readings, 2 and 1 from
        // the last two: a save across the hour mixes them.
        {{"13:59:59", "13:59:59", "14:00:00", "14:00:00"}, "2024-03-09", "Image-2024-03-09-14-59.bmp"},
        // A regional date with slashes still names a file in the program folder.
        {{"14:05:09"}, "12/21/2026", "Image-12-21-2026-14-05.bmp"},
    };
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 6, 4);
    RunWindow([&] {
        OpenThroughDialog(picture);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SavedFile saved(c.name);
            // A new clock for each case starts again at reading 0 with an empty log.
            ScriptedClock clock(c.times, c.date);
            ClickSave();
            EXPECT_TRUE(saved.Exists());
            EXPECT_EQ(clock.log, "time time time time date ");
        }
    });
}

TEST(SaveCommand, WritesTheResultViewAsItIs)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 9, 7);
    RunWindow([&] {
        OpenThroughDialog(picture);
        // Taken once and used in both rounds, so the view must keep the same bitmap object when
        // the filter's button is clicked.
        TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        for (const char* filter : {"", "Button2"}) {
            SCOPED_TRACE(filter);
            if (*filter)
                QTest::mouseClick(ControlWidget(filter), Qt::LeftButton);
            // Both rounds use the same name; the guard removes the first round's file, so the
            // second cannot pass by reading it.
            SavedFile saved("Image-2024-04-01-10-30.bmp");
            ScriptedClock clock({"10:30:00"}, "2024-04-01");
            ClickSave();
            ASSERT_TRUE(saved.Exists());
            TBitmap written;
            written.LoadFromFile(saved.path.c_str());
            // Right after opening that is the rectangle, not the picture.
            EXPECT_TRUE(SameBitmaps(written, result));
        }
    });
}

TEST(SaveCommand, ConfirmsOnTheButtonForThreeSeconds)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 4, 4);
    RunWindow([&] {
        OpenThroughDialog(picture);
        SavedFile saved("Image-2024-05-01-08-15.bmp");
        ScriptedClock clock({"08:15:00"}, "2024-05-01");

        ClickSave();
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
        EXPECT_TRUE(Form1->Timer1->Enabled());

        // A second save while the confirmation shows writes the file again.
        std::filesystem::remove(saved.path);
        // With the first file gone, only a new write can make the next check pass.
        ClickSave();
        EXPECT_TRUE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
        EXPECT_TRUE(Form1->Timer1->Enabled());

        // The wait runs the event loop, which the timer needs to fire, and ends as soon as the
        // caption is back. Its limit of 5 seconds leaves two to spare over the expected three.
        EXPECT_TRUE(QTest::qWaitFor([] { return Form1->ButtonSave->Caption() == "save"; }, 5000));
        EXPECT_FALSE(Form1->Timer1->Enabled());

        // "save" has no accelerator: Alt+S no longer saves, a click still does.
        std::filesystem::remove(saved.path);
        QTest::keyClick(Window(), Qt::Key_S, Qt::AltModifier);
        // Gives a click started by the key time to arrive; checked at once, the missing file would
        // prove nothing.
        QTest::qWait(kAcceleratorClickMs);
        EXPECT_FALSE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "save");
        ClickSave();
        EXPECT_TRUE(saved.Exists());
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
    });
}

TEST(SaveCommand, FailedSaveChangesNeitherCaptionNorTimer)
{
    struct Case {
        const char* why;
        String time;
        bool blockTheName;  // a folder stands where the file would go
        std::string message;
    };
    const std::string name = "Image-2024-06-01-12-00.bmp";
    const std::string blocked = (ProgramFolder() / name).string();
    // The two saves fail at different points: "9:05" has no character 5, so no name can be built,
    // while the second has a good name that cannot be written to.
    const Case cases[] = {
        {"time text too short", "9:05", false, "Range check error: character 5 of a text of length 4."},
        {"name taken by a folder", "12:00:00", true, ""},
    };
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 4, 4);
    RunWindow([&] {
        OpenThroughDialog(picture);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            SavedFile saved(name);
            // Must follow the guard's constructor, which would remove the folder again.
            if (c.blockTheName)
                std::filesystem::create_directory(saved.path);
            ScriptedClock clock({c.time}, "2024-06-01");
            QString box;
            WhenModalOpens<QMessageBox>([&](QMessageBox* shown) {
                box = shown->text();
                shown->accept();
            });
            ClickSave();
            RunPendingEvents();
            EXPECT_FALSE(box.isEmpty());
            if (!c.message.empty())
                EXPECT_EQ(box.toStdString(), c.message);
            else
                EXPECT_TRUE(box.contains(QString::fromStdString(blocked))) << box.toStdString();
            EXPECT_FALSE(saved.Exists());
            EXPECT_EQ(Form1->ButtonSave->Caption(), "&save");
            EXPECT_FALSE(Form1->Timer1->Enabled());
            // A leftover would carry the file's full name, a dot and more. The blocking folder,
            // still there at this point, has nothing after ".bmp" and so does not match.
            for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder()))
                EXPECT_EQ(entry.path().filename().string().find(name + "."), std::string::npos)
                    << "left behind: " << entry.path();
        }
    });
}
