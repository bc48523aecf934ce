/*
 * Drives the program's picture dialog in a running window and checks its file list, its preview
 * and the answer it gives back. Control is turned inside out: a test first registers what to do
 * once a modal dialog opens, then starts the dialog, and the steps run while that call is still
 * under way. Inside the steps a file is made current or its name is typed, and the test waits for
 * the preview's words before it looks at the picture. Tests about slow or failing files pass their
 * own reader to the window, so that they decide when a reading is held, stopped or broken.
 */
#include <WindowTesting.h>

#include <BackgroundReading.h>
#include <ByteOrder.h>
#include <EditedPictureFiles.h>
#include <ExpectThrowMessage.h>
#include <PictureFile.h>
#include <QtBridge.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A 24-bit BMP of `width` x `height` black pixels whose pixel rows are a hole
// in the file, so that a picture of many million pixels takes no room.
std::filesystem::path WriteSparseBmp(const TemporaryFolder& folder, const std::string& name, int width, int height)
{
    // BMP rows are padded to a multiple of four bytes. A width of 4097 needs 12291 bytes, and
    // (12291 + 3) / 4 * 4 gives 12292; a width of 4096 needs 12288 and gets no padding.
    const std::uint32_t rowBytes = (3 * width + 3) / 4 * 4;
    // The 54 bytes are the 14 of the file header and the 40 of the info header. The product is
    // taken in 64 bits: 4096 x 4096 gives 12288 * 4096 + 54 = 50331702.
    const std::uint64_t size = 54 + std::uint64_t{rowBytes} * height;
    std::vector<std::uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    // This field has only 32 bits, so the picture must stay below 4 GiB for the header to agree
    // with the file's length.
    PutLittleEndian32(header, 2, static_cast<std::uint32_t>(size));
    PutLittleEndian32(header, 10, 54);
    PutLittleEndian32(header, 14, 40);
    PutLittleEndian32(header, 18, width);
    // A positive height means that the rows are stored from the bottom up. The fields left at zero
    // say, among other things, that the pixels are not compressed.
    PutLittleEndian32(header, 22, height);
    header[26] = 1;
    header[28] = 24;
    const std::filesystem::path path = folder.Write(name, header);
    // Growing the file writes no pixels: the bytes past the header simply read as zero, which is
    // black.
    std::filesystem::resize_file(path, size);
    return path;
}

// Gives a small, complete picture, saved by TBitmap itself. The pixels are left as SetSize makes
// them, because the tests look only at size and kind; they do count on the result being a 24-bit
// BMP.
std::filesystem::path WriteBmp(const TemporaryFolder& folder, const std::string& name, int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    const std::filesystem::path path = folder.Path() / name;
    bitmap.SaveToFile(path.c_str());
    return path;
}

// Runs `steps` inside the shown picture dialog, opened in `folder`, then
// cancels it; the window runs with `sources`, when given.
void InPictureDialog(const TemporaryFolder& folder, const TApplicationSources& sources,
                     std::function<void(QFileDialog&)> steps)
{
    RunWindow(sources, [&] {
        TOpenPictureDialog& dialog = *Form1->OpenPictureDialog1;
        dialog.SetInitialDir(folder.Path().c_str());
        // Registered before Execute, which returns only when the dialog has closed; after that
        // call there would be no dialog left to work on.
        const ModalWait wait = WhenModalOpens<QFileDialog>([&](QFileDialog* shown) {
            // A failed ASSERT inside the steps returns from the steps alone, so the dialog is
            // still cancelled below and Execute can come back.
            steps(*shown);
            QDialog* asDialog = shown;  // reject() is public only as a QDialog
            asDialog->reject();
        });
        dialog.Execute();
    });
}

void InPictureDialog(const TemporaryFolder& folder, std::function<void(QFileDialog&)> steps)
{
    InPictureDialog(folder, {}, std::move(steps));
}

// The two labels belong to the dialog, so a Preview may be used only while that dialog exists.
struct Preview {
    QLabel* picture;
    QLabel* info;
};

// Finds the labels by their object names. findChild gives null when there is no such child, so
// check both pointers before using them.
Preview PreviewOf(QFileDialog& dialog)
{
    return {dialog.findChild<QLabel*>("previewPicture"), dialog.findChild<QLabel*>("previewInfo")};
}

// Selects `file` as a click in the list would, without typing its name. It returns void because
// ASSERT_TRUE needs that, and a failure there leaves this function only, not the caller's steps.
void MakeCurrent(QFileDialog& dialog, const std::filesystem::path& file)
{
    auto* files = dialog.findChild<QTreeView*>("treeView");
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(files && model);
    // A view takes only indexes of its own model, so this works as long as the file system model
    // stands behind the tree view directly, with no proxy between them.
    files->setCurrentIndex(model->index(PathToQString(file)));
}

// The loader's own words for refusing `file`.
QString RefusalOf(const std::filesystem::path& file)
{
    // Asking the loader keeps its wording out of the tests. The result is empty for a file the
    // loader accepts, which the table of previews below relies on.
    return QString::fromStdString(ThrownMessage([&file] { ReadPictureInfo(file.c_str()); }));
}

} // namespace

TEST(PictureDialog, ShowsEveryColumnOfTheFileListInFullBesideThePreview)
{
    TemporaryFolder folder;
    // The long name makes the first column wide, so that the columns have to compete with the
    // preview for room.
    WriteBmp(folder, "a picture with a rather long name, taken on holiday.bmp", 256, 256);
    WriteBmp(folder, "wide.bmp", 300, 220);
    InPictureDialog(folder, [](QFileDialog& dialog) {
        auto* files = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->isVisible());
        const QAbstractItemView& cells = *files;  // where the hint is public
        QHeaderView& header = *files->header();
        // True once both files are listed and each column is at least as wide as its widest cell
        // asks for and ends within the visible part of the list.
        const auto allInFull = [&] {
            // The model lists a folder in the background. Before both rows are there the width
            // hints say nothing about the long name, and the check could pass too early.
            if (files->model()->rowCount(files->rootIndex()) < 2)
                return false;
            for (int column = 0; column < header.count(); ++column)
                if (header.sectionSize(column) < cells.sizeHintForColumn(column)
                    || header.sectionViewportPosition(column) + header.sectionSize(column) > files->viewport()->width())
                    return false;
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(allInFull));
        // Repeats the condition column by column, so that a failure names the column and the two
        // widths instead of only a wait that ran out.
        for (int column = 0; column < header.count(); ++column) {
            SCOPED_TRACE(column);
            EXPECT_GE(header.sectionSize(column), cells.sizeHintForColumn(column));
            EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column), files->viewport()->width());
        }
        EXPECT_FALSE(files->horizontalScrollBar()->isVisible());
        const Preview preview = PreviewOf(dialog);
        ASSERT_TRUE(preview.picture && preview.info);
        EXPECT_TRUE(preview.picture->isVisible());
        // Both points are mapped to the dialog's coordinates, as the widgets have different
        // parents: the preview's left edge must not lie before the list's right edge.
        EXPECT_GE(preview.picture->mapTo(&dialog, QPoint()).x(), files->mapTo(&dialog, QPoint(files->width(), 0)).x());
    });
}

TEST(PictureDialog, PreviewsThroughOurLoaderWithTheSizeAndKindOrTheRefusal)
{
    TemporaryFolder folder;
    const std::array<std::uint8_t, 5> text = {'n', 'o', 't', 'e', 's'};
    struct Row {
        std::filesystem::path file;
        QString info;  // empty: the loader's refusal
        bool picture;
    };
    // The middle rows stand on both sides of the limit for showing a picture: 4096 x 4096 is
    // 16777216 pixels and is shown, while one column more makes 16781312 and leaves only the
    // words. The last file has a picture's extension but no picture's bytes.
    const Row rows[] = {
        {WriteBmp(folder, "holiday.bmp", 300, 200), "300 × 200, 24-bit BMP", true},
        {WriteSparseBmp(folder, "sixteen million.bmp", 4096, 4096), "4096 × 4096, 24-bit BMP", true},
        {WriteSparseBmp(folder, "over sixteen million.bmp", 4097, 4096), "4097 × 4096, 24-bit BMP", false},
        {folder.Write("notes.bmp", text), "", false},
    };
    InPictureDialog(folder, [&](QFileDialog& dialog) {
        const Preview preview = PreviewOf(dialog);
        ASSERT_TRUE(preview.picture && preview.info);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.file.filename().string());
            MakeCurrent(dialog, row.file);
            const QString refusal = RefusalOf(row.file);
            const QString expected = row.info.isEmpty() ? refusal : row.info;
            // Guards the table itself: a row either states its words or has a file that the loader
            // refuses, never both and never neither.
            ASSERT_TRUE(row.info.isEmpty() != refusal.isEmpty());
            // Reading and reducing 4096 x 4096 pixels takes seconds under
            // ThreadSanitizer, which runs these tests too.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return (preview.info->toolTip().isEmpty() ? preview.info->text() : preview.info->toolTip()) == expected;
            }, 60000));
            // The wait above was for the words alone, so words and picture have to change
            // together. The third row also shows that the second row's picture has been taken
            // away.
            EXPECT_EQ(!preview.picture->pixmap().isNull(), row.picture);
            // Wrapped to the preview's width, however long the message.
            EXPECT_LE(preview.info->sizeHint().width(), preview.info->width());
        }
    });
}

TEST(PictureDialog, ThePreviewFollowsATypedNameOnceTypingPauses)
{
    TemporaryFolder folder;
    WriteBmp(folder, "typed.bmp", 120, 90);
    InPictureDialog(folder, [](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        const Preview preview = PreviewOf(dialog);
        ASSERT_TRUE(preview.picture && preview.info);
        QTest::keyClicks(name, "typed.bmp");
        // The beginnings of the name typed on the way are no files of this folder, so these words
        // can only come from the completed name.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.info->text() == "120 × 90, 24-bit BMP"; }));
        EXPECT_FALSE(preview.picture->pixmap().isNull());
    });
}

namespace {

// What the preview's line says in full.
QString InfoShown(const Preview& preview)
{
    // A tool tip is there when the label itself shows a shortened message; without one, the
    // label's text is already the whole.
    return preview.info->toolTip().isEmpty() ? preview.info->text() : preview.info->toolTip();
}

// Types `name` over what the dialog's name field holds, as a user would.
void TypeName(QFileDialog& dialog, const std::string& name)
{
    auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(field, nullptr);
    // With everything selected, the first key replaces the old text. Without this, typing a second
    // time would give "photo.bmpphoto.bmp".
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(name));
}

} // namespace

TEST(PictureDialog, AFileReplacedRewrittenOrGoneSinceItsPreviewIsReadAgain)
{
    // One way for a file to change behind an unchanged name, with what the preview must show
    // afterwards.
    struct Row {
        const char* name;
        std::function<void(const TemporaryFolder&, const std::filesystem::path&)> change;
        QString info;
        QSize picture;  // empty: none
    };
    // The first row puts another file under the old name, the second keeps the file and changes
    // its bytes, and the third leaves nothing to read, so that both words and picture must go.
    const Row rows[] = {
        {"replaced",
         [](const TemporaryFolder& folder, const std::filesystem::path& file) {
             std::filesystem::rename(WriteBmp(folder, "new.bmp", 120, 90), file);
         },
         "120 × 90, 24-bit BMP", QSize(120, 90)},
        {"rewritten in place",
         [](const TemporaryFolder& folder, const std::filesystem::path& file) {
             const std::vector<std::uint8_t> bytes = ReadBytes(WriteBmp(folder, "new.bmp", 64, 48));
             // The stream is a temporary and closes at the end of this statement, so the whole
             // picture is in the file before its name is typed again.
             std::ofstream(file, std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         },
         "64 × 48, 24-bit BMP", QSize(64, 48)},
        {"gone",
         [](const TemporaryFolder&, const std::filesystem::path& file) { std::filesystem::remove(file); },
         "", QSize()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, since the changes leave photo.bmp altered or removed.
        TemporaryFolder folder;
        const std::filesystem::path file = WriteBmp(folder, "photo.bmp", 300, 200);
        InPictureDialog(folder, [&](QFileDialog& dialog) {
            const Preview preview = PreviewOf(dialog);
            ASSERT_TRUE(preview.picture && preview.info);
            TypeName(dialog, "photo.bmp");
            // The old preview must be complete before the file changes; otherwise the first
            // reading might already meet the new file and prove nothing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return InfoShown(preview) == "300 × 200, 24-bit BMP"; }));
            row.change(folder, file);
            TypeName(dialog, "photo.bmp");
            EXPECT_TRUE(QTest::qWaitFor([&] { return InfoShown(preview) == row.info; })) << InfoShown(preview).toStdString();
            // An absent pixmap has the size 0 x 0, but a default QSize is -1 x -1, so the row's
            // empty size is translated before comparing.
            EXPECT_EQ(preview.picture->pixmap().size(), row.picture.isEmpty() ? QSize(0, 0) : row.picture);
        });
    }
}

// A slow file's reading waits in the background while the dialog goes on; a
// new selection stops it, and the next one's reading begins once it has ended.
TEST(PictureDialog, ANewSelectionStopsTheReadingUnderWayWhichNeverHoldsTheDialog)
{
    TemporaryFolder folder;
    const std::filesystem::path slow = WriteBmp(folder, "slow.bmp", 40, 30);
    const std::filesystem::path quick = WriteBmp(folder, "quick.bmp", 120, 90);
    // Holds the reading of slow.bmp until it is stopped or released, lets other files through, and
    // logs how each reading begins and ends.
    LatchedReader reader("slow.bmp");
    InPictureDialog(folder, {.Reader = reader.Reader()}, [&](QFileDialog& dialog) {
        const Preview preview = PreviewOf(dialog);
        ASSERT_TRUE(preview.picture && preview.info);
        MakeCurrent(dialog, slow);
        // Only when the reading is known to be held does the next selection really interrupt one;
        // without this wait it might come before the reading began.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.Holding(); }));
        EXPECT_EQ(InfoShown(preview), "");
        MakeCurrent(dialog, quick);
        EXPECT_TRUE(QTest::qWaitFor([&] { return InfoShown(preview) == "120 × 90, 24-bit BMP"; }));
        EXPECT_FALSE(preview.picture->pixmap().isNull());
        // Comparing the whole log also rules out an overlap, with quick.bmp starting before
        // slow.bmp has stopped, and a needless second reading of either.
        EXPECT_EQ(reader.Log(),
                  (std::vector<std::string>{"start slow.bmp", "stopped slow.bmp", "start quick.bmp", "end quick.bmp"}));
    });
}

// A reader's failure of another kind than ours still has words under the
// preview, where before it left the line empty.
TEST(PictureDialog, AForeignFailureOfTheReaderIsNamedUnderThePreview)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WriteBmp(folder, "chart.bmp", 40, 30);
    struct Row {
        const char* name;
        std::function<void()> fail;
        QString shown;
    };
    // The first failure carries a message, which is appended to the dialog's own words. The second
    // throws an int, which is no std::exception and has no message to give.
    const Row rows[] = {
        {"standard", [] { throw std::runtime_error("the disk went away"); },
         "The picture could not be previewed: the disk went away"},
        {"unknown", [] { throw 42; }, "The picture could not be previewed: an exception of an unknown kind."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PictureReader failing = [&row](const String&, ReadingProgress&) -> TBitmap {
            row.fail();
            // Not reached, as both rows throw; it only gives the lambda the value that its return
            // type asks for.
            return {};
        };
        InPictureDialog(folder, {.Reader = failing}, [&](QFileDialog& dialog) {
            MakeCurrent(dialog, picture);
            EXPECT_TRUE(QTest::qWaitFor([&] { return InfoShown(PreviewOf(dialog)) == row.shown; }))
                << InfoShown(PreviewOf(dialog)).toStdString();
        });
    }
}

// A preview held inside each long stage of a real file's reading: the
// dialog's timers go on meanwhile, and the dialog closes without waiting for
// the reading, which then ends on its own.
TEST(PictureDialog, ThePreviewNeverHoldsTheDialogInAnyStage)
{
    TemporaryFolder folder;
    for (const LongStageFile& file : WriteLongStageFiles(folder.Path())) {
        SCOPED_TRACE(file.stage);
        // Declared outside the dialog's steps because the reading may outlast the dialog and goes
        // on using this reader.
        LatchedReader reader(file.path.filename().string(), 3);
        // Starts as false, so that steps which end early at a failed ASSERT also fail the check
        // after the dialog.
        bool heldAtClose = false;
        InPictureDialog(folder, {.Reader = reader.Reader()}, [&](QFileDialog& dialog) {
            MakeCurrent(dialog, file.path);
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader.Holding(); }));
            int ticks = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
            tick.start(10);
            // The ticks arrive only if the dialog's event loop keeps running, and the reading is
            // held all the while.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }));
            // Taken as the last step before the dialog is cancelled, to show that closing met a
            // reading still under way.
            heldAtClose = reader.Holding();
        });
        EXPECT_TRUE(heldAtClose);
        // By now the dialog is gone. The reading notices the stop in its own time, so this waits
        // up to five seconds for it instead of expecting it at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader.SawTheStop(); }, 5000));
    }
}

TEST(PictureDialog, TheOpenStopsThePreviewsReadingBeforeItsOwnBegins)
{
    TemporaryFolder folder;
    const std::filesystem::path slow = WriteBmp(folder, "slow.bmp", 40, 30);
    LatchedReader reader("slow.bmp");
    RunWindow({.Reader = reader.Reader()}, [&] {
        Form1->OpenPictureDialog1->SetInitialDir(folder.Path().c_str());
        // Confirms the file while its preview is still held, so the opening has to deal with a
        // reading of the same file that has not ended.
        const ModalWait answer = WhenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            MakeCurrent(*dialog, slow);
            EXPECT_TRUE(QTest::qWaitFor([&] { return reader.Holding(); }));
            QDialog* asDialog = dialog;  // accept() is public only as a QDialog
            asDialog->accept();
        });
        // The opening reads slow.bmp again, and the same reader holds it again. Releasing it when
        // the progress dialog shows lets that second reading finish; both waits are registered
        // before the click that sets everything off.
        const ModalWait progressWait = WhenProgressShows([&](QDialog&) { reader.Release(); });
        EXPECT_FALSE(BoxOpenedDuring([] { QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton); }));
        EXPECT_TRUE(Form1->PlanesAllocated);
        EXPECT_EQ(Form1->PlaneWidth, 40);
        // The preview's reading ends as stopped before the second one starts, and only the second
        // runs to its end.
        EXPECT_EQ(reader.Log(),
                  (std::vector<std::string>{"start slow.bmp", "stopped slow.bmp", "start slow.bmp", "end slow.bmp"}));
    });
}

TEST(PictureDialog, ARefusalShowsItsReasonInFullBesideAShortenedNameAndTheDialogKeepsItsSize)
{
    TemporaryFolder folder;
    const std::array<std::uint8_t, 5> text = {'n', 'o', 't', 'e', 's'};
    const std::filesystem::path notes = folder.Write("notes from a long winter evening.bmp", text);
    const QString refusal = RefusalOf(notes);
    // Cuts off the quoted file name: the search finds the closing quote with the space after it,
    // and the 2 skips both. From "a.bmp" is not a picture, with its quotes, it keeps what begins
    // at "is".
    const QString reason = refusal.mid(refusal.indexOf("\" ") + 2);
    ASSERT_TRUE(reason.startsWith("is not a picture")) << refusal.toStdString();
    InPictureDialog(folder, [&](QFileDialog& dialog) {
        const Preview preview = PreviewOf(dialog);
        ASSERT_TRUE(preview.picture && preview.info);
        auto* files = dialog.findChild<QTreeView*>("treeView");
        // The size is measured only when the file is listed and pending events are done, so that a
        // late layout is not mistaken for a change caused by the message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 1; }));
        RunPendingEvents();
        const QSize size = dialog.size();
        MakeCurrent(dialog, notes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return InfoShown(preview) == refusal; }));
        RunPendingEvents();
        // The reason must stand whole at the end and the name must still begin as it did, so
        // whatever is left out comes from the name.
        EXPECT_TRUE(preview.info->text().endsWith(reason)) << preview.info->text().toStdString();
        EXPECT_TRUE(preview.info->text().startsWith("\"notes")) << preview.info->text().toStdString();
        EXPECT_LE(preview.info->sizeHint().width(), preview.info->width());
        EXPECT_EQ(dialog.size(), size);
    });
}

TEST(PictureDialog, OpensInItsFolderWithAPreviewAndGivesTheConfirmedFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath("chart.bmp");
    QImage chart(30, 20, QImage::Format_RGB888);
    chart.fill(Qt::darkCyan);
    ASSERT_TRUE(chart.save(picture));

    // The cancelled run comes second on purpose of the check: it must not still show the file that
    // the first run confirmed.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        RunWindow([&] {
            TOpenPictureDialog& dialog = *Form1->OpenPictureDialog1;
            dialog.SetInitialDir(folder.path().toLocal8Bit().constData());
            const ModalWait wait = WhenModalOpens<QFileDialog>([&](QFileDialog* shown) {
                EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
                EXPECT_EQ(shown->directory().absolutePath(), folder.path());
                EXPECT_EQ(shown->nameFilters(),
                          QStringList({"Pictures (*.bmp *.png *.jpg *.jpeg)", "BMP pictures (*.bmp)",
                                       "PNG pictures (*.png)", "JPEG pictures (*.jpg *.jpeg)", "All files (*)"}));
                QWidget* preview = shown->findChild<QWidget*>("preview");
                ASSERT_NE(preview, nullptr);
                // Being a splitter's child lets the user move the border between the list and the
                // preview.
                EXPECT_NE(qobject_cast<QSplitter*>(preview->parentWidget()), nullptr);
                auto* previewPicture = preview->findChild<QLabel*>("previewPicture");
                auto* previewInfo = preview->findChild<QLabel*>("previewInfo");
                ASSERT_TRUE(previewPicture && previewInfo);
                // As a user would: make the picture the list's current file.
                auto* files = shown->findChild<QListView*>("listView");
                auto* model = shown->findChild<QFileSystemModel*>();
                ASSERT_TRUE(files && model);
                // This goes through the list view, where MakeCurrent uses the tree view, so the
                // preview is seen to follow both of the dialog's views.
                files->setCurrentIndex(model->index(picture));
                EXPECT_TRUE(QTest::qWaitFor([previewPicture] { return !previewPicture->pixmap().isNull(); }));
                EXPECT_EQ(previewInfo->text(), "30 × 20, 24-bit BMP");
                QDialog* asDialog = shown;  // accept() is public only as a QDialog
                confirm ? asDialog->accept() : asDialog->reject();
            });
            EXPECT_EQ(dialog.Execute(), confirm);
            // A cancelled dialog gives no new name, and in a newly run window the name is still
            // empty.
            EXPECT_EQ(dialog.FileName().str(), confirm ? picture.toStdString() : "");
        });
    }
}

// A test or benchmark can confirm a file in advance: the next Execute gives it
// without a dialog, and the one after shows the dialog again.
TEST(PictureDialog, AFileConfirmedInAdvanceIsGivenOnceWithoutTheDialog)
{
    RunWindow([] {
        TOpenPictureDialog& dialog = *Form1->OpenPictureDialog1;
        int shown = 0;
        const ModalWait wait = WhenModalOpens<QFileDialog>([&shown](QFileDialog* opened) {
            ++shown;
            QDialog* asDialog = opened;
            asDialog->reject();
        });
        // The path is only handed back, so no such file has to exist for this test.
        dialog.ConfirmNextExecute("/pictures/chart.bmp");
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.FileName().str(), "/pictures/chart.bmp");
        // The handler was registered before the first Execute, so a dialog opened by that call
        // would have been counted here.
        EXPECT_EQ(shown, 0);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shown, 1);
        // Cancelling keeps the name given earlier, so callers must go by Execute's result and not
        // by whether FileName is empty.
        EXPECT_EQ(dialog.FileName().str(), "/pictures/chart.bmp");
    });
}
