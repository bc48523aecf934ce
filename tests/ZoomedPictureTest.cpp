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
