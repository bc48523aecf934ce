// ForEachPixelInParallel with the threshold lowered, so that a picture of a
// few hundred rows is split across the cores.

#include "PlaneStoreOnBitmaps.h"

#include <ForEachPixel.h>
#include <OpenedPicture.h>
#include <ParallelRows.h>
#include <ExampleOperations.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 301;

struct Planes : PlaneStoreOnBitmaps {
    Planes()
    {
        AllocatePlanes(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = static_cast<std::uint8_t>(x * 7 + y * 31 + k * 101 + x * y % 13);
        SaveBackup();
    }
};

void ExpectSameBytes(const Planes& actual, const Planes& expected)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(actual.Plane[k][y][x], expected.Plane[k][y][x]) << x << ", " << y << " plane " << k;
}

// Depends on the pixel's bytes and place alone.
void Mix(std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red)
{
    const std::uint8_t oldBlue = blue;
    blue = static_cast<std::uint8_t>(red + x);
    green = static_cast<std::uint8_t>(green ^ y);
    red = static_cast<std::uint8_t>(oldBlue * 3);
}

} // namespace

TEST(ForEachPixelInParallel, GivesWhatTheOrderedLoopGives)
{
    const ParallelThresholdForTesting everything(0);
    Planes inOrder, inParallel;
    ForEachPixel(inOrder.Plane, kWidth, kHeight, Mix);
    ForEachPixelInParallel(inParallel.Plane, kWidth, kHeight, Mix);
    ExpectSameBytes(inParallel, inOrder);
}

// The example neighbourhood operations, their rows split across the
// cores and done on the caller's thread alone: the rows at the ends of each
// part read across its border, and still give the same bytes.
TEST(ForEachPixelInParallel, NeighbourhoodOperationsGiveWhatOneThreadGives)
{
    for (OperationWithSource* const operation : {BlurExample, SobelExample}) {
        Planes oneThread, split;
        {
            const ParallelThresholdForTesting nothing(std::numeric_limits<std::size_t>::max());
            operation(oneThread.Plane, OpenedPicture(oneThread.Backup, kWidth, kHeight), kWidth, kHeight);
        }
        const ParallelThresholdForTesting everything(0);
        operation(split.Plane, OpenedPicture(split.Backup, kWidth, kHeight), kWidth, kHeight);
        ExpectSameBytes(split, oneThread);
    }
}

TEST(ForEachPixelInParallel, VisitsEveryPixelOnce)
{
    const ParallelThresholdForTesting everything(0);
    Planes planes;
    std::vector<std::atomic<int>> visits(kWidth * kHeight);
    ForEachPixelInParallel(planes.Plane, kWidth, kHeight,
                           [&](std::int32_t x, std::int32_t y, std::uint8_t&, std::uint8_t&, std::uint8_t&) {
                               ++visits[static_cast<std::size_t>(y * kWidth + x)];
                           });
    for (int i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(visits[static_cast<std::size_t>(i)], 1) << "pixel " << i % kWidth << ", " << i / kWidth;
}
