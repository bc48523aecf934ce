#include <WindowTesting.h>

#include <Unit1.h>
#include <WindowPlacement.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace {

struct Screen {
    const char* name;
    ScreenRect area;  // what the screen's panels and docks leave
    ScreenPoint expected;
};

// The window as designed, 690 x 312 with its frame.
constexpr ScreenPoint kDesigned{kDesignedPlace.x(), kDesignedPlace.y()};
constexpr int kWidth = 690;
constexpr int kHeight = 312;

const Screen screens[] = {
    {"Full HD", {0, 0, 1920, 1080}, kDesigned},
    {"exactly to the right and bottom edges", {0, 0, 948, 648}, kDesigned},
    {"1024 x 768 under a 32-pixel panel", {0, 32, 1024, 736}, kDesigned},
    {"800 x 600", {0, 0, 800, 600}, {110, 288}},
    {"1280 x 1024 scaled by two", {0, 0, 640, 512}, {0, 200}},
    {"1280 x 1024 scaled by three", {0, 0, 426, 341}, {0, 29}},
    {"1280 x 1024 scaled by four, beside a left dock", {64, 0, 256, 256}, {64, 0}},
    {"a wide, low area", {0, 0, 2560, 300}, {258, 0}},
    {"an area starting right of and below the design place", {1920, 400, 1280, 1024}, {1920, 400}},
};

} // namespace

TEST(WindowPlacement, StaysAtItsDesignPlaceWhereItFitsAndIsMovedJustEnoughElsewhere)
{
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const ScreenPoint placed = PlaceOnScreen(kDesigned, kWidth, kHeight, screen.area);
        EXPECT_EQ(placed.Left, screen.expected.Left);
        EXPECT_EQ(placed.Top, screen.expected.Top);
    }
}

// Neither the offscreen platform nor a virtual X server frames a window, so a
// window manager's frame, which arrives only after the window has shown, is
// told to the rule here: the tests' screen scaled by two, 640 x 512, and the
// window 674 x 273 inside a 1-pixel border and a 20-pixel title bar.
TEST(WindowPlacement, AFrameReportedAfterTheShowPlacesTheWindowOnceMoreAndLaterMovesStay)
{
    const ScreenRect area{0, 0, 640, 512};
    const ScreenRect unframed{258, 336, 674, 273};
    ShowPlacement placement;
    const ScreenPoint beforeShow = placement.BeforeShow(unframed, area);
    EXPECT_EQ(beforeShow, (ScreenPoint{0, 239}));
    placement.Shown();
    // The window manager puts the frame where the window was asked to go.
    const ScreenRect framed{0, 239, 676, 294};
    EXPECT_EQ(placement.MovedOrExposed(framed, area), (ScreenPoint{0, 218}));
    // The user drags it half off the screen, and there it stays.
    EXPECT_EQ(placement.MovedOrExposed({300, 400, 676, 294}, area), std::nullopt);
}

TEST(WindowPlacement, AFrameKnownBeforeTheShowLeavesTheWindowWhereItWasPlaced)
{
    const ScreenRect area{0, 0, 640, 512};
    ShowPlacement placement;
    const ScreenPoint placed = placement.BeforeShow({258, 336, 676, 294}, area);
    EXPECT_EQ(placed, (ScreenPoint{0, 218}));
    placement.Shown();
    EXPECT_EQ(placement.MovedOrExposed({placed.Left, placed.Top, 676, 294}, area), placed);
}

// The tests' 1280 x 1024 screen scaled by two: 640 x 512 device-independent
// pixels, too narrow for the window and too low for it at its design place.
// The scale is set before the program starts Qt, so this program's tests
// start no window before this one.
TEST(WindowPlacement, TheWindowOnAScaledScreenStartsAtItsLeftEdgeAndEndsAtItsBottom)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    qputenv("QT_SCALE_FACTOR", "2");
    RunWindow([] {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(area, QRect(0, 0, 640, 512));
        const QRect frame = Window()->frameGeometry();
        EXPECT_EQ(frame.left(), 0);
        EXPECT_EQ(frame.bottom(), area.bottom());
        EXPECT_EQ(Window()->size(), kDesignedSize);
    });
}

// A window beside the program's: on the right, on the side away from another
// window open, on the other side where only that one has room, above where
// neither has, and under a window of its kind where asked.
TEST(WindowPlacement, BesideTheWindowOnTheSideAwayFromAnother)
{
    const ScreenRect window{258, 336, kWidth, kHeight};
    const ScreenRect comparison{96, 60, 1728, 972};  // 90 % of Full HD, in its middle
    struct Case {
        const char* what;
        ScreenRect area;
        std::optional<ScreenRect> awayFrom;
        std::optional<int> below;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {"room on the right", {0, 0, 1920, 1080}, std::nullopt, std::nullopt, {956, 336}},
        {"away from a window more to the right", {0, 0, 1920, 1080}, comparison, std::nullopt, {0, 336}},
        {"away from a window more to the left", {0, 0, 1920, 1080}, ScreenRect{0, 0, 400, 400}, std::nullopt,
         {956, 336}},
        {"room on the left alone", {0, 0, 1000, 1080}, std::nullopt, std::nullopt, {0, 336}},
        {"room above alone", {100, 0, 1000, 1080}, comparison, std::nullopt, {258, 76}},
        {"under another", {0, 0, 1920, 1080}, std::nullopt, 500, {956, 500}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(BesideWindow(window, 250, 252, 8, test.area, test.awayFrom, test.below), test.expected);
    }
}
