#include <AreaMean.h>
#include <PatternedBitmap.h>
#include <ZoomedPicture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

PixelRows RowsOf(const TBitmap& bitmap)
{
    return {bitmap.ScanLine(0), bitmap.RowBytes(), bitmap.Width(), bitmap.Height()};
}

} // namespace

TEST(FitZoom, IsTheLargestPowerOfTwoAtWhichThePictureFitsButNotAboveOneToOne)
{
    struct Case {
        int width, height, zoom;
    };
    for (const Case c : {Case{8192, 8192, -5}, Case{4000, 3000, -4}, Case{3000, 4000, -4}, Case{300, 200, -1},
                         Case{257, 1, -1}, Case{256, 256, 0}, Case{100, 50, 0}, Case{65535, 65535, -8}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(FitZoom(c.width, c.height, 256, 256), c.zoom);
    }
}

TEST(ReducedCopies, ShowWhatAveragingThePictureShowsToWithinOne)
{
    const TBitmap picture = PatternedBitmap(333, 170);
    ReducedCopies copies;
    copies.Prepare(RowsOf(picture), -5);
    for (const int zoom : {-3, -4, -5}) {
        SCOPED_TRACE(zoom);
        const int factor = 1 << -zoom;
        ASSERT_TRUE(copies.Has(factor));
        // Whole blocks only: a copy made from a copy weighs the pixels of a
        // block cut by the edge a little differently.
        const PixelRect whole{0, 0, 333 / factor, 170 / factor};
        std::vector<std::uint8_t> fromCopies(3 * whole.width * whole.height);
        std::vector<std::uint8_t> direct(fromCopies.size());
        DrawZoomed(RowsOf(picture), copies, zoom, 0, 0, whole.width, whole.height, fromCopies.data(), 3 * whole.width);
        ReduceByAreaMean(RowsOf(picture), factor, whole, direct.data(), 3 * whole.width);
        for (std::size_t i = 0; i < direct.size(); ++i)
            ASSERT_LE(std::abs(fromCopies[i] - direct[i]), 1) << "byte " << i;
    }
    copies.Forget();
    EXPECT_FALSE(copies.Has(8));
    EXPECT_EQ(copies.Bytes(), 0u);
}

TEST(DrawSampled, IsTheExactMeanWhereABlocksRowsAreAlikeAndReadsOnlyTheMiddleRow)
{
    // Columns of one value each, but for the stripe of rows 4, 12, 20, ...:
    // the middle rows of the 8 x 8 blocks. 61 x 37 cuts the last blocks short.
    TBitmap picture;
    picture.SetSize(61, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            std::fill_n(picture.ScanLine(y) + 3 * x, 3, static_cast<std::uint8_t>(y % 8 == 4 ? 255 - x : 3 * x));
    // Of the last block row, cut to rows 32 to 36, the middle is row 36.
    const int width = 8, height = 5;
    std::vector<std::uint8_t> sampled(3 * width * height);
    DrawSampled(RowsOf(picture), -3, 0, 0, width, height, sampled.data(), 3 * width);
    TBitmap stripes;
    stripes.SetSize(61, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            std::fill_n(stripes.ScanLine(y) + 3 * x, 3, static_cast<std::uint8_t>(255 - x));
    std::vector<std::uint8_t> exact(sampled.size());
    ReduceByAreaMean(RowsOf(stripes), 8, {0, 0, width, height}, exact.data(), 3 * width);
    EXPECT_EQ(sampled, exact);
}

TEST(WriteAsRgb32, GivesEachPixelItsRedGreenAndBlueUnderAnOpaqueAlpha)
{
    const std::uint8_t bgr[] = {1, 2, 3, 250, 251, 252, 0, 0};
    std::uint32_t rgb32[2] = {};
    WriteAsRgb32({bgr, 8, 2, 1}, reinterpret_cast<std::uint8_t*>(rgb32), 8);
    EXPECT_EQ(rgb32[0], 0xFF030201u);
    EXPECT_EQ(rgb32[1], 0xFFFCFBFAu);
}
