/*
 * Drives a live Form1 and compares what its bitmaps hold with what its panels show. RunWindow runs
 * each body while the window exists; the body changes a picture, by ScanLine or by canvas, calls
 * Refresh, then grabs the panel as a QImage and checks single pixels. Bytes written through
 * ScanLine are looked for on screen only after Refresh, so that call stands between writing and
 * grabbing.
 */
#include "WindowTesting.h"

#include <Unit1.h>

#include <gtest/gtest.h>

#include <QImage>

namespace {

void Fill(TBitmap& bitmap, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
}

QImage Shown(const char* panel)
{
    return ControlWidget(panel)->grab().toImage();
}

} // namespace

TEST(Controls, AnImageTakesItsPictureSizeAndShowsOnlyWhatFitsInItsPanel)
{
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{300, 200}, Case{100, 50}, Case{256, 256}, Case{2000, 3000}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RunWindow([c] {
            TBitmap& bitmap = *Form1->Image1->Picture->GetBitmap();
            // Taken before the resize, since it gives the expected colour of the panel's edge and
            // of the area a small picture leaves uncovered.
            const QImage before = Shown("Panel1");
            bitmap.SetSize(c.width, c.height);
            EXPECT_EQ(Form1->Image1->Width(), c.width);
            EXPECT_EQ(Form1->Image1->Height(), c.height);
            EXPECT_EQ(ControlWidget("Image1")->pos(), QPoint(1, 1));
            EXPECT_EQ(ControlWidget("Panel1")->size(), QSize(258, 258));

            Fill(bitmap, 10, 20, 30);
            Form1->Image1->Refresh();
            const QImage shown = Shown("Panel1");
            for (int y = 0; y < 258; ++y)
                for (int x = 0; x < 258; ++x) {
                    // The picture starts at (1, 1), so panel pixel x shows column x - 1, and 256
                    // of the panel's 258 pixels are inside its edge. For 300 x 200 the picture is
                    // expected at x 1 to 256 and y 1 to 200.
                    const bool inPicture = x >= 1 && x <= c.width && x <= 256 && y >= 1 && y <= c.height && y <= 256;
                    const QRgb expected = inPicture ? qRgb(30, 20, 10) : before.pixel(x, y);
                    ASSERT_EQ(shown.pixel(x, y), expected) << x << ", " << y;
                }
        });
    }
}

TEST(Controls, AnImageRefreshShowsRowsWrittenDirectlyAndTheCanvasDrawsOnThePicture)
{
    RunWindow([] {
        TBitmap& bitmap = *Form1->Image2->Picture->GetBitmap();
        bitmap.SetSize(4, 3);
        TCanvas& canvas = *Form1->Image2->GetCanvas();
        // Red is the low byte of a canvas colour, so 0x0000FF is expected as qRgb(255, 0, 0).
        canvas.Pen.Color = 0x0000FF;
        canvas.Brush.Color = 0x00FF00;
        canvas.Rectangle(0, 0, 4, 3);
        bitmap.ScanLine(1)[3 * 1 + 0] = 200;  // blue of the first pixel inside the outline
        Form1->Image2->Refresh();
        const QImage shown = Shown("Panel2");  // the picture starts at (1, 1)
        EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 0, 0));
        EXPECT_EQ(shown.pixel(2, 2), qRgb(0, 255, 200));
        EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 255, 0));
        EXPECT_EQ(shown.pixel(4, 2), qRgb(255, 0, 0));
    });
}
