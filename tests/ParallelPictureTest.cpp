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

#include <cstdint>
#include <cstring>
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

// A picture of over a megabyte has pages of its own, which its loops take a
// part at a time, the parts starting inside pages (rows of 3004 bytes).
constexpr int kMappedWidth = 1001;
constexpr int kMappedHeight = 400;

// The file with its rows stored top row first, as a negative height says.
std::vector<std::uint8_t> TopRowFirst(const std::vector<std::uint8_t>& bottomRowFirst, int height)
{
    constexpr std::size_t kHeaders = 54;
    const std::size_t rowBytes = (bottomRowFirst.size() - kHeaders) / static_cast<std::size_t>(height);
    std::vector<std::uint8_t> file(bottomRowFirst.begin(), bottomRowFirst.begin() + kHeaders);
    const std::int32_t negative = -height;
    std::memcpy(&file[22], &negative, sizeof negative);
    for (int r = height - 1; r >= 0; --r) {
        const auto row = bottomRowFirst.begin() + static_cast<std::ptrdiff_t>(kHeaders + r * rowBytes);
        file.insert(file.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return file;
}

} // namespace

// Whole, or without the last row's padding, which some writers leave out:
// only the last stretch comes short then. Each stretch of stored rows is read
// into pages taken just before, which lie in the bitmap in the stored order
// or the opposite one.
TEST_F(ParallelPicture, BmpRowsReadBackAsWritten)
{
    struct Case {
        const char* name;
        int width, height;
        bool topRowFirst;
    };
    const Case cases[] = {
        {"small, bottom row first", kWidth, kHeight, false},
        {"over a megabyte, bottom row first", kMappedWidth, kMappedHeight, false},
        {"over a megabyte, top row first", kMappedWidth, kMappedHeight, true},
    };
    for (const Case& c : cases) {
        const TBitmap written = PatternedBitmap(c.width, c.height);
        const std::string whole = (folder.Path() / "rows.bmp").string();
        written.SaveToFile(whole.c_str());
        const std::vector<std::uint8_t> bytes
            = c.topRowFirst ? TopRowFirst(ReadBytes(whole), c.height) : ReadBytes(whole);
        for (std::size_t cut : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(cut) + " bytes left out");
            const std::string file = folder.Write("cut.bmp", {bytes.data(), bytes.size() - cut}).string();
            TBitmap read;
            read.LoadFromFile(file.c_str());
            ASSERT_EQ(read.Width(), c.width);
            ASSERT_EQ(read.Height(), c.height);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(PixelAt(read, x, y), PixelAt(written, x, y)) << x << ", " << y;
        }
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

// As an open draws the result view: a rectangle over the whole of a copy
// that shares the picture's pixels, drawn across the cores into pages of the
// copy's own. The copy keeps the picture's padding, and the picture its
// pixels.
TEST_F(ParallelPicture, RectangleOverAWholeCopyLeavesThePaddingAndThePicture)
{
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, std::pair{kMappedWidth, kMappedHeight}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TBitmap picture = PatternedBitmap(width, height);
        const std::vector<std::uint8_t> original = BitmapBytes(picture);
        TBitmap copy;
        copy.Assign(picture);
        copy.Canvas().Rectangle(0, 0, width, height);

        std::vector<std::uint8_t> expected = original;
        const auto rowBytes = static_cast<std::size_t>(picture.RowBytes());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool outline = x == 0 || x == width - 1 || y == 0 || y == height - 1;
                std::memset(&expected[y * rowBytes + 3 * static_cast<std::size_t>(x)], outline ? 0 : 255, 3);
            }
        EXPECT_EQ(BitmapBytes(copy), expected);
        EXPECT_EQ(BitmapBytes(picture), original);
    }
}
