/*
 * Sets up a temporary operations folder with a small picture for tests that run the window's
 * folder watch. A test writes a source with Save, starts the watch with Watch, and then presses
 * the window's buttons, with Press waiting for the runner on both sides of the click. Watch and
 * the functions after it go through Form1 or the top-level window, so they need a running window.
 */
#include "LiveOperations.h"

#include <OwnOperation.h>
#include <Unit1.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TBitmap ThePicture()
{
    TBitmap bitmap;
    bitmap.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            std::copy_n(PictureAt(x, y).begin(), 3, bitmap.ScanLine(y) + 3 * x);
    return bitmap;
}

} // namespace

Pixel PictureAt(int x, int y)
{
    // With three rows, blue alone tells the pixels apart, 20 a column and 1 a row: (4, 2) gives
    // 82, 104, 180.
    return {static_cast<std::uint8_t>(20 * x + y), static_cast<std::uint8_t>(100 + x),
            static_cast<std::uint8_t>(200 - 10 * y)};
}

LiveOperations::LiveOperations(const char* folderName) : LiveOperations(ThePicture(), folderName) {}

LiveOperations::LiveOperations(const TBitmap& picture, const char* folderName)
    : folder_(temporary_.Path() / folderName), picture_(temporary_.Path() / "picture.bmp")
{
    fs::create_directory(folder_);
    picture.SaveToFile(picture_.c_str());
}

void LiveOperations::Save(const std::string& text) const
{
    const fs::path written = folder_ / "Button4.cpp.new";
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the rename.
    std::ofstream(written) << text;
    fs::rename(written, folder_ / "Button4.cpp");
}

void LiveOperations::Watch()
{
    Form1->RunOperationsIn(PIASKOWNICA_RUNNER);
    Form1->OperationWatch = TOperationWatch::Start(folder_.c_str(), Form1->OperationFiles(), ProgramBuildFolder(),
                                                   OwnOperationsFolder(), *Form1, noted_.Around(Form1->OperationEvents()));
}

QMessageBox* BuildBox()
{
    for (QMessageBox* box : Window()->findChildren<QMessageBox*>())
        if (box->isVisible() && !box->isModal())
            return box;
    return nullptr;
}

void Press(const char* button)
{
    EXPECT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
    QTest::mouseClick(ControlWidget(button), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
}

bool WatchUntilFourHasAnOperation(LiveOperations& live)
{
    live.Watch();
    return QTest::qWaitFor([] { return static_cast<bool>(Form1->LiveOperations[0].Operation); }, kBuildWaitMs);
}
