/*
 * Drives the two picture views of the main window with mouse, wheel and key events and checks what
 * they show. A test writes a picture to a temporary folder, opens it inside RunWindow, and sends
 * events to the widgets by control name. It then compares grabbed screen pixels, or the text of
 * the tooltip, with what the picture's own pixels call for. In the main test picture each pixel's
 * colour encodes its position, so a grabbed pixel tells which part is in view. Position and scale
 * belong to both views together, so tests often act on one and check the other.
 */
#include "WindowTesting.h"

#include <AreaMean.h>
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
#include <vector>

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
            // For x 300 and y 600 this gives 1 | 2 << 4 = 33, with green 88 and red 44. Four bits
            // for each high part make positions unique up to 4095.
            bgr[0] = static_cast<std::uint8_t>(x >> 8 | (y >> 8) << 4);
            bgr[1] = static_cast<std::uint8_t>(y & 0xFF);
            bgr[2] = static_cast<std::uint8_t>(x & 0xFF);
        }
    const std::filesystem::path path = folder.Path() / "coordinates.bmp";
    bitmap.SaveToFile(path.c_str());
    return path;
}

// What the panel's inside shows of the view, without the strips along its
// bottom and right edges where the sign of the part in view may be drawn.
QImage Shown(const char* view)
{
    // The inside is 256 pixels square, so 250 leaves out six at the right and bottom. One fixed
    // format lets images be compared directly.
    return ControlWidget(view)->grab(QRect(0, 0, 250, 250)).toImage().convertToFormat(QImage::Format_RGB888);
}

// The part of a view's picture from `corner` that the panel's inside shows at
// 1:1, without the strips of the sign.
QImage PictureFrom(const char* view, QPoint corner)
{
    TImage* image = view == std::string("Image1") ? Form1->Image1 : Form1->Image2;
    const TBitmap& bitmap = *image->Picture->GetBitmap();
    // Smaller than 250 where the picture ends sooner: a 200 x 200 picture from (0, 0) gives 200 x
    // 200.
    QImage part(std::min(250, bitmap.Width() - corner.x()), std::min(250, bitmap.Height() - corner.y()),
                QImage::Format_RGB888);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const Pixel bgr = PixelAt(bitmap, corner.x() + x, corner.y() + y);
            // Bitmap pixels are stored blue first, while qRgb takes red first.
            part.setPixel(x, y, qRgb(bgr[2], bgr[1], bgr[0]));
        }
    return part;
}

// The picture pixel that the source view shows at its top-left corner.
QPoint SourceCorner()
{
    // Undoes the packing of WriteCoordinatePicture: red 44 with a low half of 1 in blue means x
    // 300. It needs the source view, as a filter may have changed the blue of the result.
    const QRgb shown = Shown("Image1").pixel(0, 0);
    return {qRed(shown) | (qBlue(shown) & 0x0F) << 8, qGreen(shown) | (qBlue(shown) >> 4) << 8};
}

testing::AssertionResult BothViewsShowFrom(QPoint corner)
{
    for (const char* view : {"Image1", "Image2"}) {
        const QImage expected = PictureFrom(view, corner);
        // Only the area the picture fills is compared; what a small picture leaves around itself
        // is ignored.
        if (Shown(view).copy(expected.rect()) != expected)
            return testing::AssertionFailure() << view << " does not show its picture from (" << corner.x() << ", "
                                               << corner.y() << ")";
    }
    return testing::AssertionSuccess();
}

void Drag(const char* view, QPoint from, QPoint to)
{
    // The picture follows the pointer, so the corner in view moves the opposite way: from (200,
    // 200) to (100, 150) adds (100, 50) to it.
    QWidget* widget = ControlWidget(view);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

void TurnWheel(const char* view, QPoint angle, Qt::KeyboardModifiers modifiers = {}, QPoint at = {100, 100})
{
    QWidget* widget = ControlWidget(view);
    // The angle is in eighths of a degree, 120 to a usual wheel notch. Sending the event directly
    // means it has been handled when this returns.
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Ctrl and the wheel, `notches` away from oneself (negative: towards).
void Zoom(const char* view, int notches, QPoint at = {100, 100})
{
    // All notches go in one event, so -3 arrives as a single turn of -360 and has to count as
    // three steps.
    TurnWheel(view, {0, 120 * notches}, Qt::ControlModifier, at);
}

// The tooltip that resting the pointer at `point` of the view brings up.
QString RestPointer(const char* view, QPoint point)
{
    QWidget* widget = ControlWidget(view);
    QTest::mouseMove(widget, point);
    // Sent by hand so that the test need not wait for the pointer to rest.
    QHelpEvent rest(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &rest);
    // No visible tooltip gives an empty string, which compares equal to the "" that tests expect.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The reading's first part: "x 120  y 45".
QString PlaceUnder(const char* view, QPoint point)
{
    // Parts are separated by three spaces and x and y by two, so this cut leaves the pair whole.
    return RestPointer(view, point).section(QStringLiteral("   "), 0, 0);
}

// The reading's last part: "25 %".
QString ScaleOfViews()
{
    // Counted from the end, so the parts before it do not matter. A picture must be open, or there
    // is no reading to cut.
    return RestPointer("Image1", {0, 0}).section(QStringLiteral("   "), -1);
}

// A checker of black and white pixels, each pixel's neighbours the other.
std::filesystem::path WriteChecker(const TemporaryFolder& folder, int side)
{
    TBitmap bitmap;
    bitmap.SetSize(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fill_n(bitmap.ScanLine(y) + 3 * x, 3, (x + y) % 2 ? 255 : 0);
    const std::filesystem::path path = folder.Path() / "checker.bmp";
    bitmap.SaveToFile(path.c_str());
    return path;
}

// Gives every test its own folder and picture. The folder is declared first because the picture is
// written into it while the members are initialised.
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

        // Moves the corner by 200 - 100 = 100 across and 200 - 150 = 50 down.
        Drag("Image1", {200, 200}, {100, 150});
        EXPECT_TRUE(BothViewsShowFrom({100, 50}));
        // Dragging right and up from (100, 50): 100 - 30 = 70 across and 50 + 10 = 60 down.
        Drag("Image2", {50, 50}, {80, 40});
        EXPECT_TRUE(BothViewsShowFrom({70, 60}));
        // The 256 x 256 inside of each panel stops at the picture's right and bottom edges...
        Drag("Image1", {250, 250}, {-2000, -2000});
        // The drag asks for 70 + 2250 = 2320 across and 60 + 2250 = 2310 down, and is held at 744
        // and 544.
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
        // The press alone has to change the cursor, before any movement.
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
        // The length of a wheel step is read here, not fixed, so the test holds whatever the step
        // is.
        const QPoint down = SourceCorner();
        EXPECT_EQ(down.x(), 0);
        EXPECT_GT(down.y(), 0);
        EXPECT_TRUE(BothViewsShowFrom(down));

        TurnWheel("Image2", {0, -120}, Qt::ShiftModifier);
        // With Shift the same turn moves as far sideways as it moved down before, and the height
        // stays.
        EXPECT_EQ(SourceCorner(), QPoint(down.y(), down.y()));
        EXPECT_TRUE(BothViewsShowFrom(SourceCorner()));

        // The first turn up is enough to undo the one down; the rest must stop at the top edge and
        // leave the sideways position alone.
        for (int turn = 0; turn < 50; ++turn)
            TurnWheel("Image1", {0, 120});
        EXPECT_EQ(SourceCorner(), QPoint(down.y(), 0));
    });
}

TEST_F(LargePicture, ThePositionSurvivesAFilter)
{
    RunWindow([&] {
        OpenPicture(picture);
        // Puts the corner at (190, 180), away from the start, so a filter that reset the position
        // would show.
        Drag("Image1", {200, 200}, {10, 20});
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        EXPECT_TRUE(BothViewsShowFrom({190, 180}));
        // Another filter, run when there is already a result, must not move the views either.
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
        // 200 pixels fit into the 256 of the panel both ways, so there is nowhere to drag to and
        // no open hand to offer it.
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
        {"Image1", {0, 0}, "x 100  y 250   source R 100 G 250 B 0   result R 100 G 250 B 100   100 %"},
        {"Image1", {20, 5}, "x 120  y 255   source R 120 G 255 B 0   result R 120 G 255 B 120   100 %"},
        {"Image2", {20, 6}, "x 120  y 256   source R 120 G 0 B 16   result R 120 G 0 B 120   100 %"},
        {"Image2", {255, 255}, "x 355  y 505   source R 99 G 249 B 17   result R 99 G 249 B 99   100 %"},
        {"Image1", {200, 0}, "x 300  y 250   source R 44 G 250 B 1   result R 44 G 250 B 44   100 %"},
    };
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        Drag("Image1", {200, 255}, {100, 5});
        // At (255, 255) the pointer is over x 355 and y 505: red is 355 - 256 = 99, green 505 -
        // 256 = 249, and blue 1 | 1 << 4 = 17.
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.view) + " at " + std::to_string(row.point.x()) + ", "
                         + std::to_string(row.point.y()));
            EXPECT_EQ(RestPointer(row.view, row.point), row.reading);
        }
        // Once shown, the tooltip follows the pointer.
        QTest::mouseMove(ControlWidget("Image1"), {1, 2});
        // No tooltip event was sent this time, so the mouse move alone has to renew the text.
        EXPECT_EQ(QToolTip::text(), "x 101  y 252   source R 101 G 252 B 0   result R 101 G 252 B 101   100 %");
    });
}

TEST(NoPicture, HasNoTooltip)
{
    // With no picture open there is no pixel to read, and a tooltip event must leave both views
    // without a text.
    RunWindow([] {
        EXPECT_EQ(RestPointer("Image1", {100, 100}), "");
        EXPECT_EQ(RestPointer("Image2", {10, 10}), "");
    });
}

TEST(Zoom, StepsByPowersOfTwoFromTheFitScaleTo16Times)
{
    // Steps run one after another in the same window, each from the scale the last one left.
    // Notches beyond a limit are dropped: after three too many at 25 %, two the other way still
    // reach 100 %.
    struct Step {
        int notches;
        const char* scale;
    };
    struct Case {
        int width, height;
        std::vector<Step> steps;
    };
    // 1000 x 800 fits the 256 x 256 view at 25 %; 200 x 200 already at 1:1.
    const Case cases[] = {
        {1000, 800, {{-1, "50 %"}, {-1, "25 %"}, {-3, "25 %"}, {2, "100 %"}, {4, "1600 %"}, {3, "1600 %"}}},
        {200, 200, {{-2, "100 %"}, {1, "200 %"}, {9, "1600 %"}, {-5, "100 %"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Declared outside the call, so the file stays in place for as long as the window runs.
        TemporaryFolder folder;
        const std::filesystem::path picture = WriteCoordinatePicture(folder, c.width, c.height);
        RunWindow([&] {
            OpenPicture(picture);
            for (const Step& step : c.steps) {
                // Zooming over one view and reading the scale from the other shows that they share
                // it.
                Zoom("Image2", step.notches);
                EXPECT_EQ(ScaleOfViews(), step.scale) << step.notches << " notches";
            }
            // The controls keep the picture's size at every scale.
            EXPECT_EQ(Form1->Image1->Width(), c.width);
            EXPECT_EQ(Form1->Image2->Height(), c.height);
        });
    }
}

TEST_F(LargePicture, TouchpadTurnsAddUpToAStep)
{
    RunWindow([&] {
        OpenPicture(picture);
        TurnWheel("Image1", {0, 50}, Qt::ControlModifier);
        TurnWheel("Image1", {0, 50}, Qt::ControlModifier);
        // 50 + 50 = 100 is still short of the 120 that make a step; the next 20 complete it.
        EXPECT_EQ(ScaleOfViews(), "100 %");
        TurnWheel("Image1", {0, 20}, Qt::ControlModifier);
        EXPECT_EQ(ScaleOfViews(), "200 %");
    });
}

TEST_F(LargePicture, ZoomKeepsThePixelUnderThePointerInPlace)
{
    const QPoint points[] = {{100, 100}, {37, 201}, {249, 3}};
    RunWindow([&] {
        OpenPicture(picture);
        Drag("Image1", {250, 250}, {-50, 50});  // to (300, 200), away from every edge
        for (const QPoint point : points) {
            SCOPED_TRACE(testing::Message() << point.x() << ", " << point.y());
            // Read before zooming, as the place to hold: at first the point (100, 100) lies over x
            // 400 and y 300.
            const QString place = PlaceUnder("Image1", point);
            // In to 200 % and 400 % and out again, which brings the scale back to 1:1 for the next
            // point.
            for (const int notches : {1, 1, -1, -1}) {
                Zoom("Image1", notches, point);
                EXPECT_EQ(PlaceUnder("Image1", point), place);
                EXPECT_EQ(PlaceUnder("Image2", point), place);
            }
        }
    });
}

TEST(Zoom, BelowOneToOneEachScreenPixelIsTheMeanOfThePixelsItCovers)
{
    TemporaryFolder folder;
    // 600 pixels go into 256 at 25 % but not at 50 %, so both reductions can be reached.
    const std::filesystem::path checker = WriteChecker(folder, 600);
    RunWindow([&] {
        OpenPicture(checker);
        for (const char* scale : {"50 %", "25 %"}) {
            Zoom("Image1", -1);
            ASSERT_EQ(ScaleOfViews(), scale);
            const QImage shown = Shown("Image1");
            // Blocks of 2 x 2 or 4 x 4 pixels are half black and half white, so their mean is
            // 127.5, shown as 128. The bound is 25000 / 600 = 41 in whole numbers.
            for (int y = 0; y < 250 * 100 / 600; ++y)
                for (int x = 0; x < 250 * 100 / 600; ++x)
                    ASSERT_EQ(shown.pixel(x, y), qRgb(128, 128, 128)) << scale << " at " << x << ", " << y;
        }
    });
}

TEST_F(LargePicture, AboveOneToOneEachPixelIsASquare)
{
    RunWindow([&] {
        OpenPicture(picture);
        Drag("Image1", {250, 250}, {-50, 50});
        // Zooming at the view's own corner keeps picture pixel (300, 200) there.
        Zoom("Image1", 4, {0, 0});
        const QImage shown = Shown("Image1");
        // Taken from the bitmap and not from the screen, so it is 1:1 whatever the scale of the
        // view. Screen column 249 is then checked against its column 249 / 16 = 15.
        const QImage pixels = PictureFrom("Image1", {300, 200});
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), pixels.pixel(x / 16, y / 16)) << x << ", " << y;
    });
}

TEST_F(LargePicture, TheTooltipReadsThePicturePixelAndTheScale)
{
    struct Row {
        // Counted from 1:1, not from the row before.
        int notches;
        QPoint point;
        const char* reading;
    };
    // After "purple", from (0, 0): at 25 % a screen pixel covers 4 x 4
    // picture pixels, the first of which is read; at 400 % a picture pixel
    // takes 4 x 4 screen pixels.
    const Row rows[] = {
        {-2, {25, 10}, "x 100  y 40   source R 100 G 40 B 0   result R 100 G 40 B 100   25 %"},
        {-2, {249, 199}, "x 996  y 796   source R 228 G 28 B 51   result R 228 G 28 B 228   25 %"},
        {2, {0, 0}, "x 0  y 0   source R 0 G 0 B 0   result R 0 G 0 B 0   400 %"},
        {2, {255, 7}, "x 63  y 1   source R 63 G 1 B 0   result R 63 G 1 B 63   400 %"},
    };
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        int notches = 0;
        for (const Row& row : rows) {
            // Only the difference is turned: -2, 0, 4 and 0 notches. The second row reads x 249 *
            // 4 = 996, whose red is 996 - 768 = 228 and whose part of blue is 3.
            Zoom("Image1", row.notches - notches, {0, 0});
            notches = row.notches;
            EXPECT_EQ(RestPointer("Image2", row.point), row.reading);
        }
    });
}

TEST_F(LargePicture, AFilterKeepsTheScaleAndThePlace)
{
    RunWindow([&] {
        OpenPicture(picture);
        Drag("Image1", {200, 200}, {10, 20});  // to (190, 180)
        // From 100 % to 200 %, then two steps down to 50 %, so the filter runs both above and
        // below 1:1.
        for (const int notches : {1, -2}) {
            Zoom("Image1", notches, {0, 0});
            const QImage source = Shown("Image1");
            const QString reading = RestPointer("Image1", {0, 0});
            QTest::mouseClick(ControlWidget("Button1"), Qt::LeftButton);
            EXPECT_EQ(Shown("Image1"), source);
            // Place and source reading are compared here and the scale below; the result's part is
            // left out because the filter may change it.
            EXPECT_EQ(RestPointer("Image1", {0, 0}).section("   ", 0, 1), reading.section("   ", 0, 1));
            EXPECT_EQ(RestPointer("Image1", {0, 0}).section("   ", -1), reading.section("   ", -1));
        }
    });
}

TEST(Zoom, AReducedResultShowsTheFilteredPixels)
{
    // Large enough for the reduced copies that a view keeps below 1/4.
    TemporaryFolder folder;
    const std::filesystem::path picture = WriteCoordinatePicture(folder, 2048, 1500);
    RunWindow([&] {
        OpenPicture(picture);
        // 2048 / 256 = 8, so 12.5 % is the scale at which this picture just fits.
        Zoom("Image1", -3);
        ASSERT_EQ(ScaleOfViews(), "12.5 %");
        // The filter runs while the views are reduced, so the result view has to drop any reduced
        // pixels of its former picture.
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        // Purple makes the blue of each pixel its red, so also of each mean.
        const QImage source = Shown("Image1");
        const QImage result = Shown("Image2");
        // 1500 / 8 is 187.5; the last row, which covers only part of a block, is left out.
        for (int y = 0; y < 1500 / 8; ++y)
            for (int x = 0; x < 250; ++x)
                ASSERT_EQ(result.pixel(x, y), qRgb(qRed(source.pixel(x, y)), qGreen(source.pixel(x, y)),
                                                   qRed(source.pixel(x, y))))
                    << x << ", " << y;
    });
}

// Whether a view shows its picture reduced by `factor` from its top-left
// corner exactly: each screen pixel the mean of the pixels it covers.
bool ShowsExactMeans(const char* view, int factor)
{
    TImage* image = view == std::string("Image1") ? Form1->Image1 : Form1->Image2;
    const TBitmap& bitmap = *image->Picture->GetBitmap();
    // 2400 pixels reduced by 8 make 300 blocks, cut to the 250 that Shown grabs; reduced by 16
    // they make 150, all compared.
    const int width = std::min(250, BlocksOf(bitmap.Width(), factor));
    const int height = std::min(250, BlocksOf(bitmap.Height(), factor));
    // Blue first, because the means are written in the byte order of the bitmap. The image's own
    // line length is passed along, as its rows may be padded differently.
    QImage means(width, height, QImage::Format_BGR888);
    // Passing the first row and the row length is enough, since a TBitmap keeps its rows one after
    // another from the top.
    ReduceByAreaMean({bitmap.ScanLine(0), bitmap.RowBytes(), bitmap.Width(), bitmap.Height()}, factor,
                     {0, 0, width, height}, means.bits(), means.bytesPerLine());
    return Shown(view).copy(means.rect()) == means.convertToFormat(QImage::Format_RGB888);
}

TEST(Zoom, ALargePictureShowsItsExactMeansOnceItsCopiesAreMadeAfterAnOpenAndAfterAFilter)
{
    // Larger than the pictures whose copies are made as they are first drawn.
    TemporaryFolder folder;
    const std::filesystem::path picture = WriteCoordinatePicture(folder, 2400, 2400);
    RunWindow([&] {
        OpenPicture(picture);
        // Held at (100, 100), the corner would go to 100 - 8 * 100 = -700, so it stays at the
        // top-left corner that ShowsExactMeans relies on.
        Zoom("Image1", -3);
        ASSERT_EQ(ScaleOfViews(), "12.5 %");
        // The exact means may come some time after the first drawing, so the view is grabbed again
        // and again until they match, for at most ten seconds.
        for (const char* view : {"Image1", "Image2"})
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsExactMeans(view, 8); }, 10000)) << view;
        // Only the result gets new pixels here, so only that view is waited for.
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsExactMeans("Image2", 8); }, 10000));
        // 2400 / 8 = 300 still exceeds the view, so there is one more step, to a sixteenth.
        Zoom("Image1", -1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsExactMeans("Image2", 16); }, 10000));
    });
}

TEST_F(LargePicture, ANewPictureShowsOneToOneFromItsTopLeftCorner)
{
    RunWindow([&] {
        OpenPicture(picture);
        Zoom("Image1", 2);
        Drag("Image1", {200, 200}, {10, 20});
        // Loads the same file straight into the bitmap: loading resets scale and position even
        // when the pixels are equal, unlike a filter, which keeps both.
        Form1->Image1->Picture->GetBitmap()->LoadFromFile(picture.c_str());
        EXPECT_EQ(ScaleOfViews(), "100 %");
        EXPECT_EQ(SourceCorner(), QPoint(0, 0));
    });
}

TEST_F(LargePicture, ADoubleClickGoesFromTheFitScaleToOneToOneAtThePixelAndBack)
{
    RunWindow([&] {
        OpenPicture(picture);
        // Starts at 400 %, neither of the two scales that double clicks switch between; the first
        // one then goes to the fit scale.
        Zoom("Image1", 2);
        QTest::mouseDClick(ControlWidget("Image1"), Qt::LeftButton, {}, {50, 40});
        EXPECT_EQ(ScaleOfViews(), "25 %");
        QTest::mouseDClick(ControlWidget("Image2"), Qt::LeftButton, {}, {50, 40});
        EXPECT_EQ(ScaleOfViews(), "100 %");
        // At 25 % the click was on picture pixel 50 * 4 = 200, 40 * 4 = 160, and 1:1 keeps that
        // pixel under the pointer.
        EXPECT_EQ(PlaceUnder("Image1", {50, 40}), "x 200  y 160");
        QTest::mouseDClick(ControlWidget("Image1"), Qt::LeftButton, {}, {50, 40});
        EXPECT_EQ(ScaleOfViews(), "25 %");
    });
}

TEST_F(LargePicture, KeysZoomWithoutTakingTheFocus)
{
    struct Key {
        // Holds the key with its modifiers. Ctrl+0 appears twice because it switches: from 200 %
        // to the fit scale, then from there to 1:1.
        QKeyCombination key;
        const char* scale;
    };
    const Key keys[] = {
        {Qt::Key_Minus, "50 %"}, {Qt::Key_Plus, "100 %"}, {Qt::Key_Equal, "200 %"},
        {Qt::CTRL | Qt::Key_0, "25 %"}, {Qt::CTRL | Qt::Key_0, "100 %"},
    };
    RunWindow([&] {
        OpenPicture(picture);
        ASSERT_EQ(FocusedName(), "Button1");
        for (const Key& key : keys) {
            // Sent to whichever widget has the focus, a button here, so the zoom keys have to work
            // without a view being focused.
            QTest::keyClick(Window()->focusWidget(), key.key.key(), key.key.keyboardModifiers());
            EXPECT_EQ(ScaleOfViews(), key.scale);
            EXPECT_EQ(FocusedName(), "Button1");
        }
        // Neither the button with the focus nor any other took the keys.
        EXPECT_EQ(PixelAt(*Form1->Image2->Picture->GetBitmap(), 1, 1), kWhite);
    });
}

TEST_F(LargePicture, ASignShowsThePartInViewForASecondAfterAZoom)
{
    RunWindow([&] {
        OpenPicture(picture);
        // The pointer must be off both views, as resting over one of them keeps the sign showing.
        QTest::mouseMove(ControlWidget("Button3"));
        QWidget* view = ControlWidget("Image1");
        // The last four of the 256 rows, which Shown leaves out because the sign may be drawn
        // there.
        const auto bottomEdge = [view] { return view->grab(QRect(0, 252, 256, 4)).toImage(); };
        // Taken before any zoom, as the picture without the sign.
        const QImage picturePart = bottomEdge();
        // Back to where it was, 1:1 from the top-left corner.
        QTest::keyClick(Window()->focusWidget(), Qt::Key_Plus);
        QTest::keyClick(Window()->focusWidget(), Qt::Key_Minus);
        // Scale and position are as before, so only the sign can make the strip differ.
        EXPECT_NE(bottomEdge(), picturePart);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bottomEdge() == picturePart; }, 10000));
        // And while the pointer is over either view.
        QTest::mouseMove(ControlWidget("Image2"), {100, 100});
        // The pointer is over the other view, yet the sign has to appear in this one.
        EXPECT_NE(bottomEdge(), picturePart);
        QTest::mouseMove(ControlWidget("Button3"));
        // Checked without waiting: once the pointer leaves, the sign goes at once, not after the
        // second that follows a zoom.
        EXPECT_EQ(bottomEdge(), picturePart);
    });
}
