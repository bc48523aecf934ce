#include <WindowTesting.h>

#include <BitmapPixels.h>
#include <PictureEncoding.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// A picture of smooth ramps, taller than wide so that a turn shows.
TBitmap Ramps()
{
    TBitmap bitmap;
    bitmap.SetSize(40, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(4 * y);
            pixel[1] = static_cast<std::uint8_t>(6 * x);
            pixel[2] = static_cast<std::uint8_t>(200 - 2 * x - y);
        }
    return bitmap;
}

// Opens `file` through the window's own open command, the picture dialog
// answered in advance, then runs the "purple" filter.
void OpenAndFilter(const std::filesystem::path& file)
{
    OpenPicture(file);
    RunPendingEvents();
    QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
    RunPendingEvents();
}

// "purple" keeps red and green and gives blue the red's value.
Pixel Purple(Pixel pixel)
{
    return {pixel[2], pixel[1], pixel[2]};
}

} // namespace

TEST(PicturesInTheWindow, APngScreenshotOpensExactlyAndIsFiltered)
{
    TemporaryFolder folder;
    const TBitmap picture = Ramps();
    const std::filesystem::path file = folder.Write("screenshot.png", EncodePng(picture));
    RunWindow([&] {
        OpenAndFilter(file);
        ASSERT_TRUE(Form1->PlanesAllocated);
        TBitmap& shown = *Form1->Image1->Picture->GetBitmap();
        TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        ASSERT_EQ(shown.Width(), 40);
        ASSERT_EQ(shown.Height(), 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(PixelAt(shown, x, y), PixelAt(picture, x, y)) << x << "," << y;
                ASSERT_EQ(PixelAt(result, x, y), Purple(PixelAt(picture, x, y))) << x << "," << y;
            }
    });
}

// A phone stores its rows as the sensor lies and says in EXIF how to turn
// them: the window shows the photo upright.
TEST(PicturesInTheWindow, APhoneJpegOpensUprightAndIsFiltered)
{
    TemporaryFolder folder;
    const TBitmap stored = Ramps();
    JpegOptions phone;
    phone.app1 = ExifWithOrientation(6);
    const std::filesystem::path file = folder.Write("phone.jpg", EncodeJpeg(stored, phone));
    RunWindow([&] {
        OpenAndFilter(file);
        ASSERT_TRUE(Form1->PlanesAllocated);
        TBitmap& shown = *Form1->Image1->Picture->GetBitmap();
        TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        ASSERT_EQ(shown.Width(), 64);
        ASSERT_EQ(shown.Height(), 40);
        EXPECT_EQ(Form1->PlaneWidth, 64);
        // Turned a quarter clockwise: the stored bottom-left pixel is now
        // at the top left. JPEG keeps each channel within 3 of the original.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                const Pixel want = PixelAt(stored, y, 63 - x);
                const Pixel got = PixelAt(shown, x, y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(got[k] - want[k]), 3) << x << "," << y;
                ASSERT_EQ(PixelAt(result, x, y), Purple(got)) << x << "," << y;
            }
    });
}
