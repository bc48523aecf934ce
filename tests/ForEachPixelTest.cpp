#include "PlaneStoreOnBitmaps.h"

#include <ForEachPixel.h>
#include <OpenedPicture.h>
#include <RecipeOperations.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 3>;  // blue, green, red

struct Planes : PlaneStoreOnBitmaps {
    Planes(int width, int height)
    {
        AllocatePlanes(width, height);
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = static_cast<std::uint8_t>(random());
        SaveBackup();
    }

    // A picture that is black but for one grey pixel, in the working and
    // backup planes alike.
    Planes(int width, int height, int greyX, int greyY, std::uint8_t grey)
    {
        AllocatePlanes(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = x == greyX && y == greyY ? grey : 0;
        SaveBackup();
    }

    Pixel At(int x, int y) const { return {Plane[0][y][x], Plane[1][y][x], Plane[2][y][x]}; }
    Pixel Original(int x, int y) const { return {Backup[0][y][x], Backup[1][y][x], Backup[2][y][x]}; }
};

using Position = std::pair<std::int32_t, std::int32_t>;

// Runs `operation` of the neighbourhood form once through ForEachPixel with
// `reach`, and once for each pixel with the opened picture itself as its
// source, clamping every read, on two copies of a varied picture; the two
// results must be the same bytes.
template <std::int32_t reach, class Operation>
void ExpectReadsOfTheOpenedPicture(Position size, Operation operation)
{
    const auto [width, height] = size;
    Planes viaReach(width, height), viaPicture(width, height);
    ForEachPixel<reach>(viaReach.Plane, OpenedPicture(viaReach.Backup, width, height), width, height, operation);
    const OpenedPicture picture(viaPicture.Backup, width, height);
    ForEachPixel(viaPicture.Plane, width, height,
                 [&](std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
                     operation(picture, x, y, blue, green, red);
                 });
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(viaReach.At(x, y), viaPicture.At(x, y)) << "reach " << reach << ", " << width << " x " << height
                                                              << " picture, pixel " << x << "," << y;
}

// Each channel becomes a sum of its (2 reach + 1)^2 neighbours, each counted
// by a weight of its own place, so that a neighbour read from a wrong place
// shows.
template <std::int32_t reach>
constexpr auto weightedSum = [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue,
                                std::uint8_t& green, std::uint8_t& red) {
    const auto sum = [&](int channel) {
        int total = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                total += (3 * dy + dx + 11) * source.Channel(channel, x + dx, y + dy);
        return static_cast<std::uint8_t>(total);
    };
    blue = sum(0); green = sum(1); red = sum(2);
};

// Sizes from one pixel up: narrower than the reach on both sides, then wide
// enough for the vector loop between the two ends of each row.
const Position neighbourhoodSizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 1}, {5, 5}, {37, 23}};

} // namespace

TEST(ForEachPixel, VisitsRowsFromTheTopAndColumnsFromTheLeftOnce)
{
    Planes planes(3, 2);
    std::vector<Position> visited;
    ForEachPixel(planes.Plane, 3, 2, [&](std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green,
                                         std::uint8_t& red) {
        visited.emplace_back(x, y);
        blue = static_cast<std::uint8_t>(x);
        green = static_cast<std::uint8_t>(y);
        red = static_cast<std::uint8_t>(visited.size());
    });
    EXPECT_EQ(visited, (std::vector<Position>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(planes.At(x, y), (Pixel{std::uint8_t(x), std::uint8_t(y), std::uint8_t(3 * y + x + 1)}));
}

// An odd width leaves a tail after the vectorised part of each row.
TEST(ForEachPixel, GivesEachPixelsBlueGreenAndRed)
{
    Planes planes(37, 23);
    ForEachPixel(planes.Plane, 37, 23, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const std::uint8_t oldBlue = blue;
        blue = red;
        red = oldBlue;
        green = static_cast<std::uint8_t>(green + 1);
    });
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const Pixel original = planes.Original(x, y);
            ASSERT_EQ(planes.At(x, y), (Pixel{original[2], std::uint8_t(original[1] + 1), original[0]}))
                << x << "," << y;
        }
}

TEST(ForEachPixel, SizesWithoutPixelsCallNothing)
{
    Planes planes(4, 4);
    const OpenedPicture source(planes.Backup, 4, 4);
    int calls = 0;
    for (const Position& size : {Position{0, 4}, Position{-3, 4}, Position{4, 0}, Position{4, -1}}) {
        ForEachPixel(planes.Plane, size.first, size.second, [&](std::uint8_t&, std::uint8_t&, std::uint8_t&) { ++calls; });
        ForEachPixel<1>(planes.Plane, source, size.first, size.second,
                        [&](const auto&, std::int32_t, std::int32_t, std::uint8_t&, std::uint8_t&, std::uint8_t&) {
                            ++calls;
                        });
    }
    EXPECT_EQ(calls, 0);
}

// The two ends of each row and the pixels between them are three loops; in
// order, they still visit the rows from the top and the columns from the left.
TEST(ForEachPixelAround, VisitsRowsFromTheTopAndColumnsFromTheLeftOnce)
{
    Planes planes(5, 2);
    std::vector<Position> visited;
    ForEachPixel<1>(planes.Plane, OpenedPicture(planes.Backup, 5, 2), 5, 2,
                    [&](const auto&, std::int32_t x, std::int32_t y, std::uint8_t&, std::uint8_t&, std::uint8_t&) {
                        visited.emplace_back(x, y);
                    });
    EXPECT_EQ(visited, (std::vector<Position>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                              {4, 1}}));
}

// Within the reach, at the edges (where the nearest edge pixel is read) as
// between them.
TEST(ForEachPixelAround, ReadsWithinTheReachAsTheOpenedPictureDoes)
{
    for (const Position& size : neighbourhoodSizes) {
        ExpectReadsOfTheOpenedPicture<1>(size, weightedSum<1>);
        ExpectReadsOfTheOpenedPicture<2>(size, weightedSum<2>);
    }
}

// A read further out than the reach the operation gave, 5 pixels out from a
// reach of 1 in every direction or as far as a position goes, is clamped at
// every edge as any read of the opened picture, also from the pixels between
// the ends of a row.
TEST(ForEachPixelAround, ReadsBeyondTheReachAreClampedAtEveryEdge)
{
    const auto farReads = [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue,
                             std::uint8_t& green, std::uint8_t& red) {
        blue = static_cast<std::uint8_t>(source.Blue(x - 5, y) + 3 * source.Blue(x + 5, y) + 5 * source.Blue(x, y - 5) +
                                         7 * source.Blue(x, y + 5));
        green = static_cast<std::uint8_t>(source.Green(x - 5, y - 5) + 3 * source.Green(x + 5, y + 5) +
                                          5 * source.Green(std::numeric_limits<std::int32_t>::min(), y) +
                                          7 * source.Green(x, std::numeric_limits<std::int32_t>::max()));
        red = static_cast<std::uint8_t>(source.Red(x + 5, y - 5) + 3 * source.Red(x - 5, y + 5) +
                                        5 * source.Red(x + 1, y + 1));
    };
    for (const Position& size : neighbourhoodSizes)
        ExpectReadsOfTheOpenedPicture<1>(size, farReads);
}

TEST(OpenedPicture, ReadsTheBackupWhileTheWorkingPlanesChange)
{
    Planes planes(5, 4);
    const OpenedPicture source(planes.Backup, 5, 4);
    const Pixel original = planes.Original(2, 1);
    for (int k = 0; k < 3; ++k)
        planes.Plane[k][1][2] = static_cast<std::uint8_t>(original[k] + 1);
    EXPECT_EQ((Pixel{source.Blue(2, 1), source.Green(2, 1), source.Red(2, 1)}), original);
    EXPECT_EQ((Pixel{source.Channel(0, 2, 1), source.Channel(1, 2, 1), source.Channel(2, 2, 1)}), original);
}

TEST(OpenedPicture, PositionsOutsideReadTheNearestEdgePixel)
{
    Planes planes(5, 4);
    const OpenedPicture source(planes.Backup, 5, 4);
    struct Case {
        Position asked, read;
    };
    for (const Case& c : {Case{{-1, 2}, {0, 2}}, Case{{5, 2}, {4, 2}}, Case{{3, -1}, {3, 0}}, Case{{3, 4}, {3, 3}},
                          Case{{-7, -9}, {0, 0}}, Case{{40, 30}, {4, 3}}, Case{{-1, 4}, {0, 3}}, Case{{4, 3}, {4, 3}}}) {
        const auto [x, y] = c.asked;
        EXPECT_EQ((Pixel{source.Blue(x, y), source.Green(x, y), source.Red(x, y)}),
                  planes.Original(c.read.first, c.read.second))
            << x << "," << y;
    }
}

TEST(RecipeOperations, InvertGivesEachChannelsComplement)
{
    Planes planes(19, 5);
    recipe::ApplyInvert(planes.Plane, 19, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 19; ++x) {
            const Pixel original = planes.Original(x, y);
            ASSERT_EQ(planes.At(x, y), (Pixel{std::uint8_t(255 - original[0]), std::uint8_t(255 - original[1]),
                                              std::uint8_t(255 - original[2])}));
        }
}

TEST(RecipeOperations, FadeIsBlackAtTheLeftAndBrightensToTheRight)
{
    Planes planes(256, 2, -1, -1, 0);
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 256; ++x)
            planes.Plane[k][1][x] = 200;
    recipe::ApplyFadeFromLeft(planes.Plane, 256, 2);
    EXPECT_EQ(planes.At(0, 1), (Pixel{0, 0, 0}));
    EXPECT_EQ(planes.At(128, 1), (Pixel{100, 100, 100}));
    EXPECT_EQ(planes.At(255, 1), (Pixel{199, 199, 199}));  // 200 * 255 / 256
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(planes.At(x - 1, 1)[0], planes.At(x, 1)[0]);
}

namespace {

// Runs `operation` on a 3 x 3 black picture with one grey pixel, in the top
// left corner and in the bottom right one; `fromTheGrey[dy][dx]` is each
// pixel's level, dx and dy its distance from the grey corner.
void ExpectLevelsFromAGreyCorner(PlaneOperationWithSource operation, std::uint8_t grey,
                                 const std::uint8_t (&fromTheGrey)[3][3])
{
    for (const Position& corner : {Position{0, 0}, Position{2, 2}}) {
        const auto [greyX, greyY] = corner;
        Planes planes(3, 3, greyX, greyY, grey);
        operation(planes.Plane, OpenedPicture(planes.Backup, 3, 3), 3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const std::uint8_t level = fromTheGrey[std::abs(y - greyY)][std::abs(x - greyX)];
                EXPECT_EQ(planes.At(x, y), (Pixel{level, level, level}))
                    << "grey at " << greyX << "," << greyY << ", pixel " << x << "," << y;
            }
    }
}

} // namespace

// One grey pixel in a corner: past the edges the corner counts again, so the
// corner keeps 4/9 of its grey, its neighbours along the edges 2/9 and the
// one inside 1/9. Each mean comes from the opened picture, not from the
// pixels already blurred before it.
TEST(RecipeOperations, BoxBlurAtTheEdges)
{
    for (PlaneOperationWithSource blur : {recipe::ApplyBoxBlur, recipe::ApplyBoxBlurWithoutReach})
        ExpectLevelsFromAGreyCorner(blur, 90, {{40, 20, 0}, {20, 10, 0}, {0, 0, 0}});
}

// Grey 30 in a corner, the corner counted again past the edges: the corner's
// gradient is (-90, -90), its neighbours' along the edges (-90, -30), the one
// inside (-30, -30); their lengths truncated.
TEST(RecipeOperations, SobelEdgesAtTheCorners)
{
    ExpectLevelsFromAGreyCorner(recipe::ApplySobelEdges, 30, {{127, 94, 0}, {94, 42, 0}, {0, 0, 0}});
}

// Away from the edges, grey 30 gives its side neighbours a gradient of
// length 60 and its diagonal ones 30 times the root of 2; grey 200 gives
// lengths past 255, which stay at 255.
TEST(RecipeOperations, SobelEdgesAroundOnePixel)
{
    struct Case {
        std::uint8_t grey, side, diagonal;
    };
    for (const Case& c : {Case{30, 60, 42}, Case{200, 255, 255}}) {
        Planes planes(21, 5, 10, 2, c.grey);
        recipe::ApplySobelEdges(planes.Plane, OpenedPicture(planes.Backup, 21, 5), 21, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 21; ++x) {
                const int distance = std::abs(x - 10) + std::abs(y - 2);
                const bool diagonal = std::abs(x - 10) == 1 && std::abs(y - 2) == 1;
                const std::uint8_t level = diagonal ? c.diagonal : distance == 1 ? c.side : 0;
                EXPECT_EQ(planes.At(x, y), (Pixel{level, level, level})) << "grey " << int(c.grey) << ", pixel " << x
                                                                       << "," << y;
            }
    }
}

TEST(RecipeOperations, BoxBlurOfOnePixelKeepsIt)
{
    Planes planes(1, 1);
    const Pixel original = planes.Original(0, 0);
    recipe::ApplyBoxBlur(planes.Plane, OpenedPicture(planes.Backup, 1, 1), 1, 1);
    EXPECT_EQ(planes.At(0, 0), original);
}
