/*
 * Runs five drawing calls into a screen buffer, each once with the threshold at zero and once
 * under the usual one, and expects equal buffers. The draws are held as functions of the screen
 * pointer alone, so that Drawn can run the same call both ways.
 */
#include <Comparison.h>
#include <ParallelRows.h>
#include <PatternedBitmap.h>
#include <ZoomedPicture.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

enum class Work { Split, OnOneThread };

// What `draw` writes to a 300 x 200 screen, with the work split whatever its
// size, or on one thread as work of that size is.
std::vector<std::uint8_t> Drawn(const std::function<void(std::uint8_t*)>& draw, Work work)
{
    // Zeroed, so bytes that a draw leaves alone compare equal. The size fits the longest rows
    // used, 4 * 300 = 1200 bytes; rows of 900 need only the first 180000.
    std::vector<std::uint8_t> screen(4 * 300 * 200);
    if (work == Work::Split) {
        const ParallelThresholdForTesting everything(0);
        draw(screen.data());
    } else {
        draw(screen.data());
    }
    return screen;
}

} // namespace

TEST(ParallelZoom, TheViewsAndTheComparisonDrawWhatOneThreadDraws)
{
    const TBitmap picture = PatternedBitmap(1203, 811);
    const TBitmap other = PatternedBitmap(300, 200);
    const PixelRows rows{picture.ScanLine(0), picture.RowBytes(), picture.Width(), picture.Height()};
    const PixelRows small{other.ScanLine(0), other.RowBytes(), 300, 200};
    const ReducedCopies none;
    const std::function<void(std::uint8_t*)> draws[] = {
        [&](std::uint8_t* screen) { DrawZoomed(rows, none, 0, 17, 3, 300, 200, screen, 900); },
        [&](std::uint8_t* screen) { DrawZoomed(rows, none, 2, 101, 57, 300, 200, screen, 900); },
        [&](std::uint8_t* screen) { DrawSampled(rows, -2, 0, 1, 300, 200, screen, 900); },
        [&](std::uint8_t* screen) {
            // The sizes shrink to those of the other picture, but the step between rows stays that
            // of the full-width picture.
            const PixelRows part{rows.first, rows.rowBytes, 300, 200};
            WriteDifference(small, part, 4, screen, 900);
        },
        [&](std::uint8_t* screen) { WriteAsRgb32(small, screen, 1200); },
    };
    for (const auto& draw : draws) {
        SCOPED_TRACE(testing::Message() << "drawing " << &draw - draws);
        EXPECT_EQ(Drawn(draw, Work::Split), Drawn(draw, Work::OnOneThread));
    }
}
