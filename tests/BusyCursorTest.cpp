/*
 * Checks when the wait cursor lies over the whole application: while a filter runs on a large
 * picture or one is loaded, but not for a small picture, nor while a file dialog or an error box
 * is open. The tests run the window, start the work by a button's click or by opening a picture,
 * and sample the override cursor from inside the operation, a timer or the modal window, since it
 * is expected to be gone once the work ends.
 */
#include <WindowTesting.h>

#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

namespace {

// The cursor that the whole application shows over its own widgets' cursors,
// if any.
std::optional<Qt::CursorShape> OverrideCursor()
{
    // Null without an override, so an arrow override and no override at all stay apart.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// What the test operation saw while it ran as a filter.
std::optional<Qt::CursorShape> seenWhileRunning;

void WatchingOperation(const ChannelPlane (&)[3], std::int32_t, std::int32_t)
{
    seenWhileRunning = OverrideCursor();
}

// Throws, so that the run is left by an exception and the error box opens.
void FailingOperation(const ChannelPlane (&)[3], std::int32_t, std::int32_t)
{
    throw Exception("The test operation failed.");
}

// "4" runs `command` as its click.
void ClickFour(std::function<void()> command)
{
    // Replaces the button's own handler, then clicks with the mouse, so that the command runs as a
    // click's handler.
    Form1->Button4->OnClick = [command = std::move(command)](TObject*) { command(); };
    QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
}

class BusyCursor : public testing::Test {
protected:
    // Declared before the pictures, which are written into it as the members are initialised in
    // order.
    TemporaryFolder folder;
    // Over a million pixels, and well under it.
    const std::filesystem::path large = WritePicture(folder, 1100, 1000);
    const std::filesystem::path small = WritePicture(folder, 256, 256);
};

} // namespace

TEST_F(BusyCursor, ShowsWhileAFilterRunsOnALargePictureOnly)
{
    struct Row {
        const char* name;
        const std::filesystem::path& picture;
        std::optional<Qt::CursorShape> whileRunning;
    };
    const Row rows[] = {
        {"1100 x 1000", large, Qt::WaitCursor},
        {"256 x 256", small, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunWindow([&] {
            OpenPicture(row.picture);
            ASSERT_TRUE(Form1->PlanesAllocated);
            EXPECT_EQ(OverrideCursor(), std::nullopt);
            // Clears what the row before left, which would be the wait cursor at the small
            // picture.
            seenWhileRunning.reset();
            ClickFour([] { Form1->RunFilterCycle(WatchingOperation, Form1->Button4); });
            EXPECT_EQ(seenWhileRunning, row.whileRunning);
            EXPECT_EQ(OverrideCursor(), std::nullopt);
        });
    }
}

// The choice in the dialog reads nothing: the reading's own thread tells the
// picture's size once it has its headers, and only then does a large one
// show the wait cursor. A small one's reading, held until its progress
// window shows, never does.
TEST_F(BusyCursor, ShowsOnceTheReadingTellsALargePictureUntilItsLoadEnds)
{
    struct Row {
        const char* name;
        const std::filesystem::path& picture;
        bool waitCursorSeen;
    };
    const Row rows[] = {
        {"1100 x 1000", large, true},
        {"256 x 256", small, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LatchedReader reader;
        RunWindow({.Reader = reader.Reader()}, [&] {
            bool waitCursorSeen = false;
            QTimer poll;
            // Releases the held reading only once the wait cursor shows, so a small picture's is
            // left to the progress window.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!reader.Holding() || OverrideCursor() != Qt::WaitCursor)
                    return;
                waitCursorSeen = true;
                reader.Release();
            });
            poll.start(5);
            // Without this release the small picture's reading would stay held, as its wait cursor
            // never comes.
            const ModalWait progressWait = WhenProgressShows([&](QDialog&) { reader.Release(); });
            OpenPicture(row.picture);
            EXPECT_TRUE(Form1->PlanesAllocated);
            EXPECT_EQ(waitCursorSeen, row.waitCursorSeen);
            EXPECT_EQ(OverrideCursor(), std::nullopt);
        });
    }
}

TEST_F(BusyCursor, TheDialogAndTheErrorBoxShowTheNormalCursor)
{
    RunWindow([&] {
        OpenPicture(large);
        ASSERT_TRUE(Form1->PlanesAllocated);
        std::optional<Qt::CursorShape> inDialog;
        const ModalWait dialogWait = WhenModalOpens<QFileDialog>([&inDialog](QFileDialog* dialog) {
            inDialog = OverrideCursor();
            QDialog* asDialog = dialog;
            asDialog->reject();
        });
        ClickFour([] { Form1->OpenPictureDialog1->Execute(); });
        // The dialog is expected under an override too, an arrow; the box below under none.
        EXPECT_EQ(inDialog, Qt::ArrowCursor);

        // Starts as the wait cursor, so that the nullopt expected below can only come from the box
        // having opened.
        std::optional<Qt::CursorShape> inBox = Qt::WaitCursor;
        const ModalWait boxWait = WhenModalOpens<QMessageBox>([&inBox](QMessageBox* box) {
            inBox = OverrideCursor();
            box->accept();
        });
        ClickFour([] { Form1->RunFilterCycle(FailingOperation, Form1->Button4); });
        RunPendingEvents();
        EXPECT_EQ(inBox, std::nullopt);
        EXPECT_EQ(OverrideCursor(), std::nullopt);
    });
}
