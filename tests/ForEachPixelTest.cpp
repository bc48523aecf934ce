#include "PlanesOfAPicture.h"

#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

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
        ExpectReadsOfTheOpenedPicture<0>(size, weightedSum<0>);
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
