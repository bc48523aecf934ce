#include <WindowTesting.h>

#include <EditedPictureFiles.h>
#include <PatternedBitmap.h>
#include <PictureFile.h>
#include <ProgressWindow.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<Qt::CursorShape> OverrideCursor()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// "&open" enabled, "&save" not, no planes, the source view empty at its
// designed size, the focus where it was, and no modal window left.
void ExpectTheWindowAsARefusedOpenLeavesIt()
{
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Form1->ButtonOpen->Enabled());
    EXPECT_FALSE(Form1->ButtonSave->Enabled());
    EXPECT_FALSE(Form1->PlanesAllocated);
    EXPECT_EQ(Form1->Image1->Picture->GetBitmap()->Width(), 0);
    EXPECT_EQ(Form1->Image1->Width(), 256);
    EXPECT_EQ(FocusedName(), "ButtonOpen");
}

// Counts the events of `type` that reach `target` while it lives.
class EventCount : public QObject {
public:
    EventCount(QObject& target, QEvent::Type type, int& count) : target_(target), type_(type), count_(count)
    {
        target_.installEventFilter(this);
    }
    ~EventCount() override { target_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count_;
        return false;
    }

private:
    QObject& target_;
    QEvent::Type type_;
    int& count_;
};

// "&open" on `picture`, confirmed without the dialog.
void ClickOpen(const std::filesystem::path& picture)
{
    Form1->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

// Presses `key` where the keyboard's focus is, which comes to Cancel once the
// progress window is active; Cancel is never drawn as a default button.
void PressOnCancel(QDialog& progress, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    auto* cancel = progress.findChild<QPushButton*>("readingCancel");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == cancel; }, 5000));
    EXPECT_FALSE(cancel->isDefault());
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

TEST(ProgressWindow, CancelOrEscapeLeavesTheWindowAsARefusedOpenWithoutABox)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 40, 30);
    struct Row {
        const char* name;
        std::function<void(QDialog&)> stop;
    };
    const Row rows[] = {
        {"Cancel", [](QDialog& progress) {
             QTest::mouseClick(progress.findChild<QPushButton*>("readingCancel"), Qt::LeftButton);
         }},
        {"Escape", [](QDialog& progress) { QTest::keyClick(&progress, Qt::Key_Escape); }},
        {"Enter on Cancel", [](QDialog& progress) { PressOnCancel(progress, Qt::Key_Return, Qt::NoModifier); }},
        {"the keypad's Enter on Cancel",
         [](QDialog& progress) { PressOnCancel(progress, Qt::Key_Enter, Qt::KeypadModifier); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LatchedReader reader;
        RunWindow({.Reader = reader.Reader()}, [&] {
            QString name;
            int shownShare = -1;
            const ModalWait progressWait = WhenProgressShows([&](QDialog& progress) {
                name = progress.findChild<QLabel*>("readingName")->text();
                shownShare = progress.findChild<QProgressBar*>("readingBar")->value();
                row.stop(progress);
            });
            EXPECT_FALSE(BoxOpenedDuring([&] { ClickOpen(picture); }));
            // The window is back at once; the reading stops by itself.
            EXPECT_TRUE(QTest::qWaitFor([&] { return reader.SawTheStop(); }, 5000));
            EXPECT_EQ(name, "Reading 40x30.bmp");
            EXPECT_EQ(shownShare, 500);
            ExpectTheWindowAsARefusedOpenLeavesIt();
        });
    }
}

// Meanwhile the save button's timer goes on, and clicks and accelerators
// on the main window, before the progress window shows and while it does,
// are dropped, not kept for later.
TEST(ProgressWindow, AReleasedReadingCompletesTheOpenWhileTimersRunAndOtherInputIsDropped)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, 300, 200);
    LatchedReader reader;
    RunWindow({.Reader = reader.Reader()}, [&] {
        int clicks = 0;
        for (TButton* button : {Form1->Button1, Form1->Button2})
            button->OnClick = [&clicks](TObject*) { ++clicks; };
        const auto clickAndPress = [] {
            QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
            QTest::keyClick(Window(), Qt::Key_X, Qt::AltModifier);
            QTest::keyClick(Window()->focusWidget(), Qt::Key_Space);
        };
        QTimer::singleShot(50, clickAndPress);
        Form1->ButtonSave->SetCaption("zapisano");
        Form1->Timer1->SetEnabled(true);
        bool timerRan = false;
        const ModalWait progressWait = WhenProgressShows([&](QDialog&) {
            clickAndPress();
            // Its event comes soon after instead of three seconds after it started.
            Form1->Timer1->SetInterval(10);
            timerRan = QTest::qWaitFor([] { return Form1->ButtonSave->Caption() == "save"; }, 5000);
            reader.Release();
        });
        ClickOpen(picture);
        RunPendingEvents();
        EXPECT_TRUE(timerRan);
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(Window()->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(Form1->PlanesAllocated);
        EXPECT_EQ(Form1->PlaneWidth, 300);
        EXPECT_EQ(Form1->Image1->Width(), 300);
        EXPECT_FALSE(Form1->ButtonOpen->Enabled());
        EXPECT_EQ(FocusedName(), "Button1");
    });
}

// The reading holds inside each long stage of a real file's reading: the
// window's thread goes on with timers and repaints, and Escape gives the
// window back at once, before the reading has seen its stop.
TEST(ProgressWindow, InEveryStageTheWindowTurnsAndEscapeActsAtOnce)
{
    TemporaryFolder folder;
    for (const LongStageFile& file : WriteLongStageFiles(folder.Path())) {
        SCOPED_TRACE(file.stage);
        // The third look at the stop is at the second buffer of the file.
        LatchedReader reader(file.path.filename().string(), 3);
        RunWindow({.Reader = reader.Reader()}, [&] {
            int ticks = 0;
            int repaints = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                ++ticks;
                Window()->update();
            });
            const EventCount paints(*Window(), QEvent::Paint, repaints);
            bool heldAtEscape = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!reader.Holding() || ticks < 3 || repaints < 2)
                    return;
                watch.stop();
                heldAtEscape = reader.Holding();
                QTest::keyClick(Window(), Qt::Key_Escape);
            });
            tick.start(10);
            watch.start(10);
            EXPECT_FALSE(BoxOpenedDuring([&] { ClickOpen(file.path); }));
            EXPECT_TRUE(heldAtEscape);
            ExpectTheWindowAsARefusedOpenLeavesIt();
            EXPECT_TRUE(QTest::qWaitFor([&] { return reader.SawTheStop(); }, 5000));
        });
    }
}

// A read that the system keeps blocked cannot be stopped: Escape gives the
// window back all the same, and a new open's reading waits on its own
// thread until the blocked one has ended and freed what it held, then
// completes the open.
TEST(ProgressWindow, EscapeGivesTheWindowBackFromABlockedReadWhichTheNextOpenWaitsFor)
{
    TemporaryFolder folder;
    const std::filesystem::path blocked = WritePicture(folder, 40, 30);
    const std::filesystem::path next = WritePicture(folder, 300, 200);
    LatchedReader reader(blocked.filename().string(), 0, LatchedReader::Stops::Ignored);
    RunWindow({.Reader = reader.Reader()}, [&] {
        {
            const ModalWait progressWait = WhenProgressShows([](QDialog& progress) {
                QTest::keyClick(&progress, Qt::Key_Escape);
            });
            EXPECT_FALSE(BoxOpenedDuring([&] { ClickOpen(blocked); }));
        }
        EXPECT_TRUE(reader.Holding());
        ExpectTheWindowAsARefusedOpenLeavesIt();
        std::vector<std::string> logWhileBlocked;
        const ModalWait progressWait = WhenProgressShows([&](QDialog&) {
            logWhileBlocked = reader.Log();
            reader.Release();
        });
        ClickOpen(next);
        EXPECT_EQ(logWhileBlocked, std::vector<std::string>{"start 40x30.bmp"});
        // Released, the blocked reading meets its stop and ends.
        EXPECT_EQ(reader.Log(), (std::vector<std::string>{"start 40x30.bmp", "start 300x200.bmp", "end 300x200.bmp"}));
        EXPECT_TRUE(Form1->PlanesAllocated);
        EXPECT_EQ(Form1->PlaneWidth, 300);
    });
}

TEST(ProgressWindow, AReadingsErrorGivesTheUsualBox)
{
    TemporaryFolder folder;
    const std::filesystem::path notes = folder.Write("notes.png", std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's'});
    String refusal;
    try {
        ReadPictureFile(notes.c_str());
    } catch (const Exception& E) {
        refusal = E.Message();
    }
    ASSERT_FALSE(refusal.IsEmpty());
    LatchedReader reader;
    RunWindow({.Reader = reader.Reader()}, [&] {
        const ModalWait progressWait = WhenProgressShows([&](QDialog&) { reader.Release(); });
        EXPECT_EQ(ErrorBoxOf([&] { ClickOpen(notes); }).toStdString(), refusal.str());
        ExpectTheWindowAsARefusedOpenLeavesIt();
    });
}

TEST(ProgressWindow, ShowsTheNormalCursorWhileTheMainWindowKeepsTheWaitCursorOfALargeOpen)
{
    TemporaryFolder folder;
    const std::filesystem::path large = WritePicture(folder, 1100, 1000);
    LatchedReader reader;
    RunWindow({.Reader = reader.Reader()}, [&] {
        std::optional<Qt::CursorShape> overrideShown = Qt::WaitCursor;
        Qt::CursorShape overMain = Qt::ArrowCursor;
        bool progressHasOwnCursor = true;
        const ModalWait progressWait = WhenProgressShows([&](QDialog& progress) {
            overrideShown = OverrideCursor();
            overMain = Window()->cursor().shape();
            progressHasOwnCursor = progress.testAttribute(Qt::WA_SetCursor);
            reader.Release();
        });
        ClickOpen(large);
        EXPECT_EQ(overrideShown, std::nullopt);
        EXPECT_EQ(overMain, Qt::WaitCursor);
        EXPECT_FALSE(progressHasOwnCursor);
        EXPECT_TRUE(Form1->PlanesAllocated);
        EXPECT_EQ(OverrideCursor(), std::nullopt);
        EXPECT_EQ(Window()->cursor().shape(), Qt::ArrowCursor);
    });
}
