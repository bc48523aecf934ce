#include <WindowTesting.h>

#include <ExampleOperations.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A picture black but for its top left pixel, grey 90, opened in the window.
struct CornerPicture {
    CornerPicture(const TemporaryFolder& folder, int width, int height) : path(folder.Path() / "corner.bmp")
    {
        TBitmap bitmap;
        bitmap.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i)
                bitmap.ScanLine(y)[i] = y == 0 && i < 3 ? 90 : 0;
        bitmap.SaveToFile(path.c_str());
    }
    std::filesystem::path path;
};

std::uint8_t BlueOfResult(int x, int y)
{
    return Form1->Image2->Picture->GetBitmap()->ScanLine(y)[3 * x];
}

// An off-by-one loop that writes one byte past the end of every blue row.
void WritePastTheRowEnd(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y)
        plane[0][y][width] = 0;
}
constexpr int lineOfTheFaultyWrite = __LINE__ - 2;

} // namespace

// An operation that reads its neighbours, through the filter cycle as a
// button runs it: the result view shows the blur of the opened picture right
// up to its corner, and the working planes hold the opened picture again.
TEST(OwnOperationCycle, BlurOnTheOpenedPictureShowsInTheResultView)
{
    TemporaryFolder folder;
    const CornerPicture picture(folder, 4, 3);
    RunWindow([&] {
        OpenThroughDialog(picture.path);
        Form1->RunFilterCycle(BlurExample, Form1->Button4);
        EXPECT_EQ(BlueOfResult(0, 0), 40);
        EXPECT_EQ(BlueOfResult(1, 0), 20);
        EXPECT_EQ(BlueOfResult(1, 1), 10);
        EXPECT_EQ(BlueOfResult(2, 0), 0);
        EXPECT_EQ(Form1->Plane[0][0][0], 90);
        EXPECT_EQ(Form1->Plane[0][0][1], 0);
        EXPECT_EQ(Window()->focusWidget(), ControlWidget("Button4"));
    });
}

// What `make run-checked` promises: under AddressSanitizer a write past a
// row's end stops the program at once with a report that names the line.
TEST(OwnOperationCycle, WritePastARowsEndStopsWithTheFaultyLine)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "Needs AddressSanitizer: the sanitizer pass runs it.";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const CornerPicture picture(folder, 8, 2);
    EXPECT_DEATH(RunWindow([&] {
                     OpenThroughDialog(picture.path);
                     Form1->RunFilterCycle(WritePastTheRowEnd, Form1->Button4);
                 }),
                 "heap-buffer-overflow.*OwnOperationCycleTest\\.cpp:" + std::to_string(lineOfTheFaultyWrite));
}
