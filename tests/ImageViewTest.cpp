#include "WindowTesting.h"

#include <BitmapPixels.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <string>

namespace {

// A picture whose pixels say where they are: red and green the low byte of
// x and y, blue their high bits (x's in the low half, y's in the high half).
std::filesystem::path WriteCoordinatePicture(const TemporaryFolder& folder, int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* bgr = bitmap.ScanLine(y) + 3 * x;
            bgr[0] = static_cast<std::uint8_t>(x >> 8 | (y >> 8) << 4);
            bgr[1] = static_cast<std::uint8_t>(y & 0xFF);
            bgr[2] = static_cast<std::uint8_t>(x & 0xFF);
        }
    const std::filesystem::path path = folder.Path() / "coordinates.bmp";
    bitmap.SaveToFile(path.c_str());
    return path;
}

// What the panel's inside shows of the view: 256 x 256 from its corner, or
// less of a smaller picture.
QImage Shown(const char* view)
{
    QWidget* widget = ControlWidget(view);
    return widget->grab(QRect(0, 0, 256, 256) & widget->rect()).toImage().convertToFormat(QImage::Format_RGB888);
}

// The part of a view's picture from `corner` that fits the panel's inside.
QImage PictureFrom(const char* view, QPoint corner)
{
    TImage* image = view == std::string("Image1") ? Form1->Image1 : Form1->Image2;
    const TBitmap& bitmap = *image->Picture->GetBitmap();
    QImage part(std::min(256, bitmap.Width() - corner.x()), std::min(256, bitmap.Height() - corner.y()),
                QImage::Format_RGB888);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const Pixel bgr = PixelAt(bitmap, corner.x() + x, corner.y() + y);
            part.setPixel(x, y, qRgb(bgr[2], bgr[1], bgr[0]));
        }
    return part;
}

// The picture pixel that the source view shows at its top-left corner.
QPoint SourceCorner()
{
    const QRgb shown = Shown("Image1").pixel(0, 0);
    return {qRed(shown) | (qBlue(shown) & 0x0F) << 8, qGreen(shown) | (qBlue(shown) >> 4) << 8};
}

testing::AssertionResult BothViewsShowFrom(QPoint corner)
{
    for (const char* view : {"Image1", "Image2"})
        if (Shown(view) != PictureFrom(view, corner))
            return testing::AssertionFailure() << view << " does not show its picture from (" << corner.x() << ", "
                                               << corner.y() << ")";
    return testing::AssertionSuccess();
}

void Drag(const char* view, QPoint from, QPoint to)
{
    QWidget* widget = ControlWidget(view);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

void TurnWheel(const char* view, QPoint angle, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* widget = ControlWidget(view);
    const QPoint at(100, 100);
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// The tooltip that resting the pointer at `point` of the view brings up.
QString RestPointer(const char* view, QPoint point)
{
    QWidget* widget = ControlWidget(view);
    QTest::mouseMove(widget, point);
    QHelpEvent rest(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

class LargePicture : public testing::Test {
protected:
    TemporaryFolder folder;
    const std::filesystem::path picture = WriteCoordinatePicture(folder, 1000, 800);
};

} // namespace

TEST_F(LargePicture, ADragMovesBothViewsTogetherAndStopsAtEachEdge)
{
    RunWindow([&] {
        OpenPicture(picture);
        // The result view must differ from the source for the check to tell them apart.
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        EXPECT_TRUE(BothViewsShowFrom({0, 0}));
        EXPECT_EQ(ControlWidget("Image1")->cursor().shape(), Qt::OpenHandCursor);

        Drag("Image1", {200, 200}, {100, 150});
        EXPECT_TRUE(BothViewsShowFrom({100, 50}));
        Drag("Image2", {50, 50}, {80, 40});
        EXPECT_TRUE(BothViewsShowFrom({70, 60}));
        // The 256 x 256 inside of each panel stops at the picture's right and bottom edges...
        Drag("Image1", {250, 250}, {-2000, -2000});
        EXPECT_TRUE(BothViewsShowFrom({1000 - 256, 800 - 256}));
        // ...and at its left and top edges.
        Drag("Image2", {10, 10}, {2000, 2000});
        EXPECT_TRUE(BothViewsShowFrom({0, 0}));
        // The view itself stays in its panel at the picture's size.
        EXPECT_EQ(ControlWidget("Image1")->geometry(), QRect(1, 1, 1000, 800));
        EXPECT_EQ(ControlWidget("Image2")->geometry(), QRect(1, 1, 1000, 800));
    });
}

TEST_F(LargePicture, TheHandClosesWhileDragging)
{
    RunWindow([&] {
        OpenPicture(picture);
        QWidget* view = ControlWidget("Image1");
        QTest::mousePress(view, Qt::LeftButton, {}, {100, 100});
        EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(view, Qt::LeftButton, {}, {100, 100});
        EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    });
}

TEST_F(LargePicture, TheWheelScrollsDownAndWithShiftSideways)
{
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);

        TurnWheel("Image1", {0, -120});
        const QPoint down = SourceCorner();
        EXPECT_EQ(down.x(), 0);
        EXPECT_GT(down.y(), 0);
        EXPECT_TRUE(BothViewsShowFrom(down));

        TurnWheel("Image2", {0, -120}, Qt::ShiftModifier);
        EXPECT_EQ(SourceCorner(), QPoint(down.y(), down.y()));
        EXPECT_TRUE(BothViewsShowFrom(SourceCorner()));

        for (int turn = 0; turn < 50; ++turn)
            TurnWheel("Image1", {0, 120});
        EXPECT_EQ(SourceCorner(), QPoint(down.y(), 0));
    });
}

TEST_F(LargePicture, ThePositionSurvivesAFilter)
{
    RunWindow([&] {
        OpenPicture(picture);
        Drag("Image1", {200, 200}, {10, 20});
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        EXPECT_TRUE(BothViewsShowFrom({190, 180}));
        QTest::mouseClick(ControlWidget("Button1"), Qt::LeftButton);
        EXPECT_EQ(SourceCorner(), QPoint(190, 180));
    });
}

TEST(SmallPicture, DoesNotMove)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WriteCoordinatePicture(folder, 200, 200);
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        EXPECT_NE(ControlWidget("Image1")->cursor().shape(), Qt::OpenHandCursor);
        Drag("Image1", {150, 150}, {10, 10});
        TurnWheel("Image1", {0, -120});
        TurnWheel("Image2", {0, -120}, Qt::ShiftModifier);
        EXPECT_TRUE(BothViewsShowFrom({0, 0}));
    });
}

TEST_F(LargePicture, TheTooltipReadsThePixelUnderThePointerInBothPictures)
{
    struct Row {
        const char* view;
        QPoint point;
        const char* reading;  // "" for no tooltip
    };
    // After "purple" and a drag to (100, 250): the result's blue is the source's red.
    const Row rows[] = {
        {"Image1", {0, 0}, "x 100  y 250   source R 100 G 250 B 0   result R 100 G 250 B 100"},
        {"Image1", {20, 5}, "x 120  y 255   source R 120 G 255 B 0   result R 120 G 255 B 120"},
        {"Image2", {20, 6}, "x 120  y 256   source R 120 G 0 B 16   result R 120 G 0 B 120"},
        {"Image2", {255, 255}, "x 355  y 505   source R 99 G 249 B 17   result R 99 G 249 B 99"},
        {"Image1", {200, 0}, "x 300  y 250   source R 44 G 250 B 1   result R 44 G 250 B 44"},
    };
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        Drag("Image1", {200, 255}, {100, 5});
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.view) + " at " + std::to_string(row.point.x()) + ", "
                         + std::to_string(row.point.y()));
            EXPECT_EQ(RestPointer(row.view, row.point), row.reading);
        }
        // Once shown, the tooltip follows the pointer.
        QTest::mouseMove(ControlWidget("Image1"), {1, 2});
        EXPECT_EQ(QToolTip::text(), "x 101  y 252   source R 101 G 252 B 0   result R 101 G 252 B 101");
    });
}

TEST(NoPicture, HasNoTooltip)
{
    RunWindow([] {
        EXPECT_EQ(RestPointer("Image1", {100, 100}), "");
        EXPECT_EQ(RestPointer("Image2", {10, 10}), "");
    });
}
