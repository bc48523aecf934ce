#include <WindowTesting.h>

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

// "&open" on `picture`, confirmed without the dialog.
void ClickOpen(const std::filesystem::path& picture)
{
    Form1->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LatchedReader reader;
        RunWindow([&] {
            QString name;
            int shownShare = -1;
            const ModalWait progressWait = WhenProgressShows([&](QDialog& progress) {
                name = progress.findChild<QLabel*>("readingName")->text();
                shownShare = progress.findChild<QProgressBar*>("readingBar")->value();
                row.stop(progress);
            });
            EXPECT_FALSE(BoxOpenedDuring([&] { ClickOpen(picture); }));
            EXPECT_TRUE(reader.SawTheStop());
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
    RunWindow([&] {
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
    RunWindow([&] {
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
    RunWindow([&] {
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
