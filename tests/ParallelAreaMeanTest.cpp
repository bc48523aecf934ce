/*
 * Reduces one patterned picture by three factors, each time under the usual threshold and then
 * with the threshold at zero, and expects the same bytes.
 */
#include <AreaMean.h>
#include <ParallelRows.h>
#include <PatternedBitmap.h>

#include <gtest/gtest.h>

#include <vector>

TEST(ParallelAreaMean, GivesWhatOneThreadGives)
{
    const TBitmap picture = PatternedBitmap(517, 301);
    const PixelRows rows{picture.ScanLine(0), picture.RowBytes(), picture.Width(), picture.Height()};
    for (const int factor : {1, 2, 8}) {
        SCOPED_TRACE(factor);
        // Factor 8 leaves 5 pixels over on both sides (517 = 64 * 8 + 5, 301 = 37 * 8 + 5).
        const PixelRect blocks{0, 0, BlocksOf(517, factor), BlocksOf(301, factor)};
        std::vector<std::uint8_t> oneThread(3 * blocks.width * blocks.height);
        std::vector<std::uint8_t> split(oneThread.size());
        ReduceByAreaMean(rows, factor, blocks, oneThread.data(), 3 * blocks.width);
        {
            const ParallelThresholdForTesting everything(0);
            ReduceByAreaMean(rows, factor, blocks, split.data(), 3 * blocks.width);
        }
        EXPECT_EQ(split, oneThread);
    }
}
