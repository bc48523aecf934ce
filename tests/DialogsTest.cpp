#include <WindowTesting.h>

#include <Unit1.h>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

TEST(PictureDialog, OpensInItsFolderWithAPreviewAndGivesTheConfirmedFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath("chart.bmp");
    QImage chart(30, 20, QImage::Format_RGB888);
    chart.fill(Qt::darkCyan);
    ASSERT_TRUE(chart.save(picture));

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
                EXPECT_NE(qobject_cast<QSplitter*>(preview->parentWidget()), nullptr);
                auto* previewPicture = preview->findChild<QLabel*>("previewPicture");
                auto* previewInfo = preview->findChild<QLabel*>("previewInfo");
                ASSERT_TRUE(previewPicture && previewInfo);
                // As a user would: make the picture the list's current file.
                auto* files = shown->findChild<QListView*>("listView");
                auto* model = shown->findChild<QFileSystemModel*>();
                ASSERT_TRUE(files && model);
                files->setCurrentIndex(model->index(picture));
                EXPECT_TRUE(QTest::qWaitFor([previewPicture] { return !previewPicture->pixmap().isNull(); }));
                EXPECT_EQ(previewInfo->text(), "30 × 20, 24-bit BMP");
                QDialog* asDialog = shown;  // accept() is public only as a QDialog
                confirm ? asDialog->accept() : asDialog->reject();
            });
            EXPECT_EQ(dialog.Execute(), confirm);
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
        dialog.ConfirmNextExecute("/pictures/chart.bmp");
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.FileName().str(), "/pictures/chart.bmp");
        EXPECT_EQ(shown, 0);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(dialog.FileName().str(), "/pictures/chart.bmp");
    });
}
