// The bitmaps' loops split across the cores, with the threshold lowered so
// that pictures of a few hundred rows are split: what they give is what the
// loops give row by row.

#include <BitmapPixels.h>
#include <ExifOrientation.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <ParallelRows.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 37;  // rows end in padding
constexpr int kHeight = 300;

class ParallelPicture : public testing::Test {
protected:
    const ParallelThresholdForTesting everything{0};
    TemporaryFolder folder;
};

} // namespace

// Whole, or without the last row's padding, which some writers leave out:
// only the last stretch comes short then.
TEST_F(ParallelPicture, BmpRowsReadBackAsWritten)
{
    const TBitmap written = PatternedBitmap(kWidth, kHeight);
    const std::string whole = (folder.Path() / "rows.bmp").string();
    written.SaveToFile(whole.c_str());
    const std::vector<std::uint8_t> bytes = ReadBytes(whole);
    for (std::size_t cut : {0, 1}) {
        SCOPED_TRACE(std::to_string(cut) + " bytes left out");
        const std::string file = folder.Write("cut.bmp", {bytes.data(), bytes.size() - cut}).string();
        TBitmap read;
        read.LoadFromFile(file.c_str());
        ASSERT_EQ(read.Width(), kWidth);
        ASSERT_EQ(read.Height(), kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(PixelAt(read, x, y), PixelAt(written, x, y)) << x << ", " << y;
    }
}

// Cut anywhere in the rows, the file is refused, whichever stretch comes
// short, and the bitmap keeps what it held.
TEST_F(ParallelPicture, BmpCutInItsRowsIsRefused)
{
    const std::string whole = (folder.Path() / "whole.bmp").string();
    PatternedBitmap(kWidth, kHeight).SaveToFile(whole.c_str());
    const std::vector<std::uint8_t> bytes = ReadBytes(whole);
    for (std::size_t keep : {std::size_t{55}, bytes.size() / 2, bytes.size() - 2}) {
        SCOPED_TRACE(std::to_string(keep) + " bytes kept");
        const std::string cut = folder.Write("cut.bmp", {bytes.data(), keep}).string();
        TBitmap bitmap;
        bitmap.SetSize(2, 1);
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(cut.c_str()), EInvalidGraphic,
                             InQuotes(cut) + " is truncated: its pixel data ends before the last row.");
        EXPECT_EQ(bitmap.Width(), 2);
    }
}

// A photo is turned upright in tiles, in ranges of rows across the cores:
// each turn undone by its opposite gives the stored picture back.
TEST_F(ParallelPicture, APhotoTurnedInTilesIsUndoneByTheOppositeTurn)
{
    const TBitmap stored = PatternedBitmap(148, 68);  // rows without padding either way
    const std::pair<Orientation, Orientation> opposites[] = {
        {Orientation::Mirrored, Orientation::Mirrored},
        {Orientation::UpsideDown, Orientation::UpsideDown},
        {Orientation::MirroredUpsideDown, Orientation::MirroredUpsideDown},
        {Orientation::Transposed, Orientation::Transposed},
        {Orientation::TurnedRight, Orientation::TurnedLeft},
        {Orientation::Transversed, Orientation::Transversed},
    };
    for (const auto& [turn, back] : opposites) {
        SCOPED_TRACE(static_cast<int>(turn));
        const TBitmap turned = TurnUpright(stored, turn);
        EXPECT_NE(BitmapBytes(turned), BitmapBytes(stored));
        EXPECT_EQ(BitmapBytes(TurnUpright(turned, back)), BitmapBytes(stored));
    }
}

TEST_F(ParallelPicture, RectangleDrawsEveryRow)
{
    struct Case {
        const char* name;
        int left, top, right, bottom;
    };
    for (const Case& c : {Case{"the whole bitmap", 0, 0, kWidth, kHeight}, Case{"inside it", 3, 20, 30, 250},
                          Case{"across its edges", -5, -5, kWidth + 5, kHeight + 5}}) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap = PatternedBitmap(kWidth, kHeight);
        const TBitmap before = PatternedBitmap(kWidth, kHeight);
        bitmap.Canvas().Rectangle(c.left, c.top, c.right, c.bottom);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const bool outline = x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1;
                const Pixel expected = !inside ? PixelAt(before, x, y) : outline ? kBlack : kWhite;
                ASSERT_EQ(PixelAt(bitmap, x, y), expected) << x << ", " << y;
            }
    }
}
