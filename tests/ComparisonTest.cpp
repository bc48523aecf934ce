/*
 * Checks the state and arithmetic behind comparing a source picture with its result, without
 * opening a window. A Comparison starts side by side with factor 1; Do applies one action at a
 * time, and Mode, Factor, Panes and FitZoom report what follows from the actions so far. PartShown
 * and WriteDifference keep to their arguments: one places a zoomed picture in a pane, the other
 * computes the difference pixels. The last test holds the tooltip text against the table of keys.
 */
#include <Comparison.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using enum ComparisonAction;

namespace {

// What the one pane, or the two, show.
std::vector<PaneContent> Contents(const Comparison& comparison)
{
    std::vector<PaneContent> contents;
    for (const Pane& pane : comparison.Panes(1000, 600))
        contents.push_back(pane.content);
    return contents;
}

} // namespace

TEST(Comparison, KeysSwitchTheWaysToLookAndTheDifferenceFactor)
{
    struct Case {
        std::vector<ComparisonAction> pressed;
        ComparisonMode mode;
        std::vector<PaneContent> panes;
        int factor;
    };
    // Each stronger step multiplies the factor by 4 up to 64, each weaker one divides it by 4 down
    // to 1: three presses give 4, 16, 64 and a fourth stays at 64. Either one also switches to the
    // difference, and the first press from side by side already counts.
    const Case cases[] = {
        {{}, ComparisonMode::SideBySide, {PaneContent::Source, PaneContent::Result}, 1},
        {{OnePicture}, ComparisonMode::OnePicture, {PaneContent::Source}, 1},
        {{OnePicture, Flip}, ComparisonMode::OnePicture, {PaneContent::Result}, 1},
        {{OnePicture, Flip, Flip}, ComparisonMode::OnePicture, {PaneContent::Source}, 1},
        // Space from another way to look shows the one picture as it was.
        {{Flip}, ComparisonMode::OnePicture, {PaneContent::Source}, 1},
        {{OnePicture, Flip, SideBySide, Flip}, ComparisonMode::OnePicture, {PaneContent::Result}, 1},
        {{Difference}, ComparisonMode::Difference, {PaneContent::Difference}, 1},
        {{StrongerDifference}, ComparisonMode::Difference, {PaneContent::Difference}, 4},
        {{StrongerDifference, StrongerDifference, StrongerDifference}, ComparisonMode::Difference,
         {PaneContent::Difference}, 64},
        {{StrongerDifference, StrongerDifference, StrongerDifference, StrongerDifference}, ComparisonMode::Difference,
         {PaneContent::Difference}, 64},
        {{StrongerDifference, StrongerDifference, WeakerDifference}, ComparisonMode::Difference,
         {PaneContent::Difference}, 4},
        {{WeakerDifference}, ComparisonMode::Difference, {PaneContent::Difference}, 1},
        // The factor stays through the other ways to look.
        {{StrongerDifference, SideBySide, Difference}, ComparisonMode::Difference, {PaneContent::Difference}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        // A new object for each case, since the mode, the picture shown and the factor carry over
        // from one action to the next.
        Comparison comparison;
        for (const ComparisonAction action : c.pressed)
            comparison.Do(action);
        EXPECT_EQ(comparison.Mode(), c.mode);
        EXPECT_EQ(Contents(comparison), c.panes);
        EXPECT_EQ(comparison.Factor(), c.factor);
    }
}

TEST(Comparison, SideBySideEachPictureHasHalfTheWindowOtherwiseTheWhole)
{
    Comparison comparison;
    // An odd width, so the halves differ: the left one gets 1001 / 2 = 500, the right one starts
    // at 500 and takes the other 501, leaving no column uncovered.
    const std::vector<Pane> halves = comparison.Panes(1001, 600);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].area.left, 0);
    EXPECT_EQ(halves[0].area.width, 500);
    EXPECT_EQ(halves[1].area.left, 500);
    EXPECT_EQ(halves[1].area.width, 501);
    EXPECT_EQ(halves[1].area.height, 600);
    for (const ComparisonAction action : {OnePicture, Difference}) {
        comparison.Do(action);
        const std::vector<Pane> whole = comparison.Panes(1001, 600);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].area.width, 1001);
        EXPECT_EQ(whole[0].area.height, 600);
    }
}

TEST(Comparison, FitsTheWholePictureInEachPaneNeverAboveOneToOne)
{
    struct Case {
        int width, height;
        ComparisonAction mode;
        // A power of two: 0 is 1:1, -1 a half, -3 an eighth. Side by side, 4000 x 3000 has a pane
        // of 960 x 1150: a quarter is 1000 wide, too much, so it takes an eighth. In the whole
        // 1920 a quarter fits, giving -2. At 961 wide, one pixel over the pane, the zoom already
        // drops to -1.
        int zoom;
    };
    // A maximised window on a 1920 x 1200 screen, about 1920 x 1150 inside.
    const Case cases[] = {
        {4000, 3000, SideBySide, -3}, {4000, 3000, OnePicture, -2}, {4000, 3000, Difference, -2},
        {8192, 8192, SideBySide, -4}, {8192, 8192, OnePicture, -3}, {960, 1150, SideBySide, 0},
        {961, 100, SideBySide, -1},  {300, 200, OnePicture, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", case " << &c - cases);
        Comparison comparison;
        comparison.Do(c.mode);
        EXPECT_EQ(comparison.FitZoom(c.width, c.height, 1920, 1150), c.zoom);
    }
}

TEST(PartShown, CentresASmallPictureAndKeepsALargeOneAboutItsCentreWithinItsEdges)
{
    struct Case {
        int width, height, zoom;
        // In pixels of the picture itself, before the zoom.
        double centreX, centreY;
        // First the place in the pane, then the offset into the zoomed picture, then the size
        // shown.
        PartInPane part;
    };
    // At zoom 1 the 1000 x 1000 picture is 2000 x 2000 and its centre 1000, 1000; less half the
    // pane, 200 and 150, the part starts at 800, 850. For the centre 10, 990 at zoom 0 that gives
    // -190 and 840, held to 0 and to 1000 - 300 = 700.
    const Case cases[] = {
        // Smaller than the 400 x 300 pane: centred, whatever the centre.
        {200, 100, 0, 10, 90, {100, 100, 0, 0, 200, 100}},
        {800, 400, -2, 0, 0, {100, 100, 0, 0, 200, 100}},
        // Larger: the centre at the middle.
        {1000, 1000, 0, 500, 500, {0, 0, 300, 350, 400, 300}},
        {1000, 1000, 1, 500, 500, {0, 0, 800, 850, 400, 300}},
        // Near the edges, no further than the picture goes.
        {1000, 1000, 0, 10, 990, {0, 0, 0, 700, 400, 300}},
        // Larger on one axis only.
        {1000, 100, 0, 900, 0, {0, 100, 600, 0, 400, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        const PartInPane part = PartShown(c.width, c.height, c.zoom, c.centreX, c.centreY, 400, 300);
        EXPECT_EQ(part.left, c.part.left);
        EXPECT_EQ(part.top, c.part.top);
        EXPECT_EQ(part.zoomedLeft, c.part.zoomedLeft);
        EXPECT_EQ(part.zoomedTop, c.part.zoomedTop);
        EXPECT_EQ(part.width, c.part.width);
        EXPECT_EQ(part.height, c.part.height);
    }
}

TEST(WriteDifference, IsTheDifferenceOfEachChannelTimesTheFactorUpTo255)
{
    // One row of two pixels, blue, green, red; the result has a row padding.
    const std::uint8_t source[] = {10, 200, 0, 255, 0, 7};
    // The two bytes of 99 lie past the pixels and must not reach the target.
    const std::uint8_t result[] = {12, 190, 0, 0, 255, 7, 99, 99};
    struct Case {
        int factor;
        std::vector<std::uint8_t> difference;
    };
    // The second byte differs by 10: 40 at factor 4, 160 at 16, and 640 at 64, held to 255 instead
    // of wrapping round. The sign is dropped, so 255 against 0 and 0 against 255 both give 255,
    // and equal bytes stay 0 at any factor.
    const Case cases[] = {
        {1, {2, 10, 0, 255, 255, 0}},
        {4, {8, 40, 0, 255, 255, 0}},
        {16, {32, 160, 0, 255, 255, 0}},
        {64, {128, 255, 0, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        std::vector<std::uint8_t> target(6);
        // Each picture is given as its bytes, the bytes from row to row, the width and the height;
        // the last 6 is the target's row length, which has no padding.
        WriteDifference({source, 6, 2, 1}, {result, 8, 2, 1}, c.factor, target.data(), 6);
        EXPECT_EQ(target, c.difference);
    }
}

TEST(ComparisonKeys, TheTooltipListsEveryKey)
{
    const std::string text = ComparisonKeysText();
    // Two spaces between the keys and what they do are part of the format expected here.
    for (const ComparisonKey& key : ComparisonKeys())
        EXPECT_NE(text.find(std::string(key.keys) + "  " + key.does), std::string::npos) << key.keys;
    // Spelled out here instead of being taken from the table, so their absence from the text is
    // noticed whatever the table holds.
    for (const char* other : {"Ctrl+wheel", "+", "-", "Ctrl+0", "double click", "drag", "Shift+wheel", "F2",
                              "Escape"})
        EXPECT_NE(text.find(other), std::string::npos) << other;
}
