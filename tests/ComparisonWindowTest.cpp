#include <WindowTesting.h>

#include <BitmapPixels.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <HistogramView.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdlib>

namespace {

class ComparisonWindow : public testing::Test {
protected:
    ComparisonWindow()
    {
        PatternedBitmap(1000, 800).SaveToFile(picture.c_str());
    }

    TemporaryFolder folder;
    const std::filesystem::path picture = folder.Path() / "patterned.bmp";
};

QWidget* Comparison()
{
    return Window()->findChild<QWidget*>(QStringLiteral("Comparison"));
}

QWidget* OpenComparison()
{
    QTest::keyClick(Window()->focusWidget(), Qt::Key_F2);
    QWidget* comparison = Comparison();
    if (comparison) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(comparison));
    }
    return comparison;
}

// The tooltip of the pointer resting at `point` of `widget`.
QString Tooltip(QWidget* widget, QPoint point)
{
    QTest::mouseMove(widget, point);
    QHelpEvent rest(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Its first line, the pointer's reading.
QString Reading(QWidget* widget, QPoint point)
{
    return Tooltip(widget, point).section('\n', 0, 0);
}

// The picture pixel that a reading names.
QPoint PixelOf(const QString& reading)
{
    const QRegularExpressionMatch match = QRegularExpression(R"(^x (\d+)  y (\d+))").match(reading);
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint(-1, -1);
}

QString ScaleOf(const QString& reading)
{
    return reading.section(QStringLiteral("   "), -1);
}

// The middle of the comparison window's left half above its status line,
// and the views' middle.
QPoint LeftMiddle(QWidget* comparison)
{
    const int pictures = comparison->findChild<QWidget*>(QStringLiteral("ComparisonStatus"))->y();
    return {comparison->width() / 4, pictures / 2};
}
constexpr QPoint kViewMiddle{128, 128};

// Closes the comparison window and gives the main window the keys again, as
// a window manager does.
void CloseComparison()
{
    const QPointer<QWidget> comparison = Comparison();
    if (comparison)
        comparison->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return comparison.isNull(); }, 10000));
    Window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window()));
    // Off the place where the next test's views will be.
    QTest::mouseMove(ControlWidget("Button3"));
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

void ZoomWithWheel(QWidget* widget, int notches, QPoint at)
{
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// What the comparison window shows at `point`, once it has drawn it.
QRgb ShownAt(QWidget* comparison, QPoint point)
{
    return comparison->grab(QRect(point, QSize(1, 1))).toImage().pixel(0, 0);
}

QRgb RgbOf(Pixel bgr)
{
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

QRgb DifferenceTimes(Pixel source, Pixel result, int factor)
{
    const auto channel = [&](int c) { return std::min(255, std::abs(result[c] - source[c]) * factor); };
    return qRgb(channel(2), channel(1), channel(0));
}

// The two points' pixels lie within a picture pixel of each other.
bool Near(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
}

} // namespace

TEST_F(ComparisonWindow, F2OpensItOverTheMainWindowAndF2OrEscapeClosesIt)
{
    RunWindow([&] {
        OpenPicture(picture);
        const QRect mainGeometry = Window()->geometry();
        for (const Qt::Key closing : {Qt::Key_F2, Qt::Key_Escape}) {
            SCOPED_TRACE(closing);
            const QPointer<QWidget> comparison = OpenComparison();
            ASSERT_TRUE(comparison);
            EXPECT_TRUE(comparison->isWindow());
            EXPECT_EQ(comparison->parentWidget(), Window());
            EXPECT_EQ(comparison->windowTitle(), "patterned.bmp");
            const QRect screen = Window()->screen()->geometry();
            EXPECT_EQ(comparison->size(), screen.size() * 0.9);
            EXPECT_TRUE(screen.contains(comparison->geometry()));
            EXPECT_TRUE(Tooltip(comparison, {2, 2}).endsWith("F2, Escape  close"));
            QTest::keyClick(comparison, closing);
            EXPECT_TRUE(QTest::qWaitFor([&] { return comparison.isNull(); }, 10000));
            CloseComparison();
            // The main window is as it was, and keeps the focus where it was.
            EXPECT_EQ(Window()->geometry(), mainGeometry);
            EXPECT_EQ(Window()->windowTitle(), "Piaskownica przetwarzania obrazu");
            EXPECT_EQ(Window()->focusWidget()->objectName(), "Button1");
        }
    });
}

TEST_F(ComparisonWindow, OpensAtItsFitScaleAboutTheViewsMiddleAndKeepsInStepWithThemBothWays)
{
    RunWindow([&] {
        OpenPicture(picture);
        // Far enough from the edges for every scale below.
        Drag(ControlWidget("Image1"), {251, 151}, {1, 1});
        const QPoint viewsMiddle = PixelOf(Reading(ControlWidget("Image1"), kViewMiddle));
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        // 1000 x 800 in half of 1152 x 921: 50 %, the whole picture.
        EXPECT_EQ(ScaleOf(Reading(comparison, LeftMiddle(comparison))), "50 %");
        // Zoomed in, the window shows the views' middle at its halves' middles.
        QTest::keyClick(comparison, Qt::Key_Plus);
        QTest::keyClick(comparison, Qt::Key_Plus);
        EXPECT_EQ(ScaleOf(Reading(comparison, LeftMiddle(comparison))), "200 %");
        EXPECT_TRUE(Near(PixelOf(Reading(comparison, LeftMiddle(comparison))), viewsMiddle));
        EXPECT_EQ(ScaleOf(Reading(ControlWidget("Image1"), kViewMiddle)), "400 %");
        EXPECT_TRUE(Near(PixelOf(Reading(ControlWidget("Image1"), kViewMiddle)), viewsMiddle));

        // A drag in the window moves the views...
        Drag(comparison, {500, 500}, {400, 560});
        const QPoint moved = PixelOf(Reading(comparison, LeftMiddle(comparison)));
        EXPECT_TRUE(Near(moved, viewsMiddle + QPoint(50, -30)));
        EXPECT_TRUE(Near(PixelOf(Reading(ControlWidget("Image1"), kViewMiddle)), moved));
        // ...and one in the views moves the window.
        Drag(ControlWidget("Image2"), {100, 100}, {180, 20});
        const QPoint back = PixelOf(Reading(ControlWidget("Image1"), kViewMiddle));
        EXPECT_TRUE(Near(back, moved + QPoint(-20, 20)));
        EXPECT_TRUE(Near(PixelOf(Reading(comparison, LeftMiddle(comparison))), back));

        // So do the zooms, with the wheel and the keys.
        ZoomWithWheel(comparison, -1, LeftMiddle(comparison));
        EXPECT_EQ(ScaleOf(Reading(ControlWidget("Image1"), kViewMiddle)), "200 %");
        // The main window's keys, once it has them again.
        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        QTest::keyClick(Window()->focusWidget(), Qt::Key_Minus);
        EXPECT_EQ(ScaleOf(Reading(comparison, LeftMiddle(comparison))), "50 %");
        QTest::keyClick(Window()->focusWidget(), Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(ScaleOf(Reading(ControlWidget("Image1"), kViewMiddle)), "25 %");
        EXPECT_EQ(ScaleOf(Reading(comparison, LeftMiddle(comparison))), "50 %");
        CloseComparison();
    });
}

TEST_F(ComparisonWindow, DrawnWholeItShowsWhatItShowsPointByPoint)
{
    // A grab of the whole window takes the pixels written straight to its
    // image; a grab of one point, those drawn through the window's canvas.
    const std::vector<Qt::Key> looks[] = {{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Space}, {Qt::Key_3}, {Qt::Key_F}};
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button2"), Qt::LeftButton);
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        for (const int toggles : {0, 1}) {
            // At the fit scale, with grey around the pictures, and at 1:1.
            for (int i = 0; i < toggles; ++i)
                QTest::keyClick(comparison, Qt::Key_0, Qt::ControlModifier);
            for (const auto& keys : looks) {
                SCOPED_TRACE(testing::Message() << "scale " << toggles << ", look " << &keys - looks);
                for (const Qt::Key key : keys)
                    QTest::keyClick(comparison, key);
                const QImage whole = comparison->grab().toImage();
                ASSERT_EQ(whole.size(), comparison->size());
                const int w = comparison->width(), h = comparison->height();
                for (const QPoint point : {QPoint(w / 4, h / 2), QPoint(w * 3 / 4, h / 2), QPoint(2, 2),
                                           QPoint(w / 2 + 1, h / 3), QPoint(w - 1, h - 1)})
                    EXPECT_EQ(whole.pixel(point), ShownAt(comparison, point)) << point.x() << ", " << point.y();
            }
        }
        CloseComparison();
    });
}

TEST_F(ComparisonWindow, ShowsEachNewResultInEveryWayToLook)
{
    struct Look {
        std::vector<Qt::Key> keys;
        // What the window's left half shows at 1:1 at its middle.
        QRgb (*expected)(Pixel source, Pixel result);
    };
    const Look looks[] = {
        {{Qt::Key_1}, [](Pixel source, Pixel) { return RgbOf(source); }},
        {{Qt::Key_2}, [](Pixel source, Pixel) { return RgbOf(source); }},
        {{Qt::Key_2, Qt::Key_Space}, [](Pixel, Pixel result) { return RgbOf(result); }},
        {{Qt::Key_3}, [](Pixel source, Pixel result) { return DifferenceTimes(source, result, 1); }},
        {{Qt::Key_3, Qt::Key_F}, [](Pixel source, Pixel result) { return DifferenceTimes(source, result, 4); }},
    };
    RunWindow([&] {
        OpenPicture(picture);
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        QTest::keyClick(comparison, Qt::Key_0, Qt::ControlModifier);
        const TBitmap& source = *Form1->Image1->Picture->GetBitmap();
        const TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        // The result's half, side by side.
        const QPoint right(comparison->width() * 3 / 4, comparison->height() / 2);
        const QPoint rightPixel = PixelOf(Reading(comparison, right));
        EXPECT_EQ(ShownAt(comparison, right), RgbOf(PixelAt(result, rightPixel.x(), rightPixel.y())));
        for (const char* button : {"Button2", "Button1"}) {
            QTest::mouseClick(ControlWidget(button), Qt::LeftButton);
            const QRgb filtered = RgbOf(PixelAt(result, rightPixel.x(), rightPixel.y()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAt(comparison, right) == filtered; }, 10000)) << button;
        }
        const QPoint middle = LeftMiddle(comparison);
        for (const Look& look : looks) {
            SCOPED_TRACE(testing::Message() << "look " << &look - looks);
            for (const Qt::Key key : look.keys)
                QTest::keyClick(comparison, key);
            const QPoint pixel = PixelOf(Reading(comparison, middle));
            const QRgb expected =
                look.expected(PixelAt(source, pixel.x(), pixel.y()), PixelAt(result, pixel.x(), pixel.y()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAt(comparison, middle) == expected; }, 10000));
        }
        CloseComparison();
    });
}

namespace {

// The comparison window's status line.
QString Status(QWidget* comparison)
{
    return comparison->findChild<QLabel*>(QStringLiteral("ComparisonStatus"))->text();
}

// Rests the pointer on the histograms where they read `value`; false where
// no point of theirs does.
bool PointAtValue(HistogramView* histograms, int value)
{
    for (int x = 0; x < histograms->width(); ++x)
        if (histograms->ValueAt({x, histograms->height() / 2}) == value) {
            QTest::mouseMove(histograms, {x, histograms->height() / 2});
            return true;
        }
    return false;
}

} // namespace

TEST(ComparisonWindowHistograms, ShowTheTwoSpikesOfAPictureHalfBlackAndHalfWhite)
{
    TemporaryFolder folder;
    TBitmap halves;
    halves.SetSize(64, 32);
    for (int y = 0; y < 32; ++y)
        std::fill_n(halves.ScanLine(y) + 3 * 32, 3 * 32, std::uint8_t{255});
    const std::filesystem::path picture = folder.Path() / "halves.bmp";
    halves.SaveToFile(picture.c_str());
    RunWindow([&] {
        OpenPicture(picture);
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        auto* histograms = comparison->findChild<HistogramView*>(QStringLiteral("ComparisonHistograms"));
        ASSERT_TRUE(histograms);
        EXPECT_FALSE(histograms->isVisible());
        QTest::keyClick(comparison, Qt::Key_H);
        ASSERT_TRUE(histograms->isVisible());
        // The source's two spikes of 32 x 32 pixels each, and the result's
        // rectangle, whose pixels are all white but for its black outline.
        const struct {
            int value;
            const char* reading;
        } readings[] = {
            {0, "value 0   source B 1 024 G 1 024 R 1 024   result B 188 G 188 R 188"},
            {128, "value 128   source B 0 G 0 R 0   result B 0 G 0 R 0"},
            {255, "value 255   source B 1 024 G 1 024 R 1 024   result B 1 860 G 1 860 R 1 860"},
        };
        for (const auto& reading : readings) {
            SCOPED_TRACE(reading.value);
            ASSERT_TRUE(PointAtValue(histograms, reading.value));
            EXPECT_TRUE(Status(comparison).contains(reading.reading)) << Status(comparison).toStdString();
        }
        // The difference's: 0 where the rectangle is white over the white
        // half or black over the black one.
        QTest::keyClick(comparison, Qt::Key_3);
        ASSERT_TRUE(PointAtValue(histograms, 0));
        EXPECT_TRUE(Status(comparison).contains("value 0   difference B ")) << Status(comparison).toStdString();
        QTest::keyClick(comparison, Qt::Key_H);
        EXPECT_FALSE(histograms->isVisible());
        CloseComparison();
    });
}

TEST(ComparisonWindowBeforeAnyPicture, SaysToOpenOneFirst)
{
    RunWindow([&] {
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        EXPECT_EQ(comparison->windowTitle(), "Comparison");
        // The line over the grey, drawn in a light grey.
        const QImage shown = comparison->grab().toImage();
        const int pictures = comparison->findChild<QWidget*>(QStringLiteral("ComparisonStatus"))->y();
        bool lettered = false;
        for (int y = 0; y < pictures && !lettered; ++y)
            for (int x = 0; x < shown.width() && !lettered; ++x)
                lettered = qGray(shown.pixel(x, y)) > 0x80;
        EXPECT_TRUE(lettered);
        EXPECT_TRUE(Status(comparison).startsWith("left source, right result")) << Status(comparison).toStdString();
        CloseComparison();
    });
}

// The first filter after an open has no result before it; the second has
// the first's, and the same filter again changes nothing.
TEST_F(ComparisonWindow, BeforeAndNowShowsTheResultBeforeTheLatestFilter)
{
    RunWindow([&] {
        OpenPicture(picture);
        QTest::mouseClick(ControlWidget("Button1"), Qt::LeftButton);
        const TBitmap& result = *Form1->Image2->Picture->GetBitmap();
        QWidget* comparison = OpenComparison();
        ASSERT_TRUE(comparison);
        QTest::keyClick(comparison, Qt::Key_B);
        EXPECT_TRUE(Status(comparison).contains("no result before yet")) << Status(comparison).toStdString();
        QTest::keyClick(comparison, Qt::Key_0, Qt::ControlModifier);
        const QPoint left = LeftMiddle(comparison);
        const QPoint pixel = PixelOf(Reading(comparison, left));
        const QRgb blackWhite = RgbOf(PixelAt(result, pixel.x(), pixel.y()));
        for (const char* button : {"Button2", "Button2"}) {
            QTest::mouseClick(ControlWidget(button), Qt::LeftButton);
            EXPECT_FALSE(Status(comparison).contains("no result before yet"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAt(comparison, left) == blackWhite; }, 10000));
        }
        const QRgb purple = RgbOf(PixelAt(result, pixel.x(), pixel.y()));
        EXPECT_NE(purple, blackWhite);
        EXPECT_EQ(ShownAt(comparison, {comparison->width() * 3 / 4, left.y()}), purple);
        CloseComparison();
    });
}
