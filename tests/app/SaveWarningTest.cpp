#include "SaveSteps.h"
#include "ScriptedClock.h"
#include <WindowTesting.h>

#include <ExpectThrowMessage.h>
#include <PatternedBitmap.h>
#include <SysUtils.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The new file has replaced the old one when the folder turns out not to be
// flushable: the save is done and confirmed as any save, and then a warning
// box, not an error box, tells of the risk that is left.
TEST(SaveCommand, AFolderThatCannotBeFlushedAfterTheRenameIsASaveWithAWarning)
{
    TemporaryFolder folder;
    const fs::path picture = folder.Path() / "picture.bmp";
    PatternedBitmap(4, 4).SaveToFile(picture.c_str());
    const fs::path saved = fs::path(ExtractFilePath(Application->ExeName()).c_str()) / "Image-2024-06-01-12-00.bmp";
    ScriptedClock clock({"12:00:00"}, "2024-06-01");
    RunWindow({.Clock = &clock}, [&] {
        OpenThroughDialog(picture);
        { std::ofstream(saved) << "old"; }
        struct Shown {
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString text;
            String caption;
            bool timerOn = false;
        } shown;
        const ModalWait answer = WhenModalOpens<QMessageBox>([&shown](QMessageBox* box) {
            shown = {box->icon(), box->text(), Form1->ButtonSave->Caption(), Form1->Timer1->Enabled()};
            box->accept();
        });
        // A folder that can be written but not read (mode 0333), for anyone but root.
        failFolderOpen = EACCES;
        QTest::mouseClick(ControlWidget("ButtonSave"), Qt::LeftButton);
        RunPendingEvents();

        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        EXPECT_EQ(shown.text.toStdString(),
                  InQuotes(saved) + " is saved, but it may not survive a power cut: the folder that holds it "
                                    "cannot be flushed to the disk (Permission denied).");
        // Confirmed before the box showed, and still after it.
        EXPECT_EQ(shown.caption, "zapisano");
        EXPECT_TRUE(shown.timerOn);
        EXPECT_EQ(Form1->ButtonSave->Caption(), "zapisano");
        EXPECT_EQ(fs::file_size(saved), 54u + 4 * 12);
    });
    fs::remove(saved);
}
