/*
 * Checks the in-memory bitmap and the picture that owns one: row layout, refused sizes and rows,
 * copying, rectangle drawing, change notices and loading. The tests write raw bytes through
 * ScanLine, act on the bitmap, then read back with PixelAt, BitmapBytes or ScanLine itself. Pixels
 * take three bytes each, so byte 3 * x + k of a row is channel k of pixel x. SetSize comes before
 * the other steps, because a new bitmap has no rows to write.
 */
#include <BitmapPixels.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

TEST(Bitmap, RowsArePaddedToFourBytes)
{
    struct Case {
        int width;
        std::int64_t rowBytes;
    };
    // A row takes 3 * width bytes rounded up to a multiple of four: 5 pixels need 15 bytes and get
    // 16, 255 need 765 and get 768, while 256 fill 768 exactly.
    for (const Case& c : {Case{0, 0}, Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{255, 768},
                          Case{256, 768}}) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels wide");
        TBitmap bitmap;
        bitmap.SetSize(c.width, 2);
        EXPECT_EQ(bitmap.RowBytes(), c.rowBytes);
        EXPECT_EQ(PaddedRowBytes(c.width), c.rowBytes);
    }
}

TEST(Bitmap, SetSizeGivesBlackRowsCountedFromTheTop)
{
    TBitmap bitmap;
    bitmap.SetSize(5, 3);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < bitmap.RowBytes(); ++i)
            EXPECT_EQ(bitmap.ScanLine(y)[i], 0);
    // Rows lie in memory from the top down, so the step from one to the next is positive.
    EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), bitmap.RowBytes());
}

TEST(Bitmap, ScanLineOfAMissingRowRaises)
{
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    // Just above the top, the first row past the end, and one far beyond.
    for (int y : {-1, 3, 1000}) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        EXPECT_THROW_MESSAGE(bitmap.ScanLine(y), EInvalidGraphicOperation,
                             "Scan line index out of range: row " + std::to_string(y) + " of a bitmap with 3 rows.");
    }
    // A bitmap that was given no size has no row 0 either.
    TBitmap empty;
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, NegativeSizeIsRefusedAndKeepsTheBitmap)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    // The size has to be refused before anything is changed, or the 2 x 2 picture would be lost.
    EXPECT_THROW(bitmap.SetSize(-1, 4), EInvalidGraphicOperation);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
}

TEST(Bitmap, AssignMakesAnIndependentCopy)
{
    TBitmap source;
    source.SetSize(3, 2);
    source.ScanLine(1)[4] = 77;
    TBitmap copy;
    // The copy starts with a larger size of its own, which Assign must replace along with the
    // pixels.
    copy.SetSize(9, 9);
    copy.Assign(source);
    ASSERT_EQ(copy.Width(), 3);
    ASSERT_EQ(copy.Height(), 2);
    EXPECT_EQ(copy.ScanLine(1)[4], 77);
    // On a bitmap two rows high the frame covers every pixel, so the 77 in the copy is overwritten
    // while the source must keep its own.
    copy.Canvas().Rectangle(0, 0, 3, 2);
    EXPECT_EQ(source.ScanLine(1)[4], 77);
    EXPECT_EQ(PixelAt(source, 0, 0), kBlack);
}

// A copy shares its pixels until one of the two is written; whichever it is,
// the other keeps its bytes, and the written one holds what it would hold had
// the copy been made at once, its padding too.
TEST(Bitmap, AssignedCopyAndItsSourceStayApartWhicheverIsWritten)
{
    struct Case {
        const char* name;
        // Picks which of the pair is written; the other one must stay as it was.
        bool writeCopy;
        void (*write)(TBitmap&);
    };
    const Case cases[] = {
        {"a byte of the copy", true, [](TBitmap& b) { b.ScanLine(2)[4] = 1; }},
        {"a byte of the source", false, [](TBitmap& b) { b.ScanLine(0)[0] = 1; }},
        {"a rectangle over all of the copy", true, [](TBitmap& b) { b.Canvas().Rectangle(0, 0, 3, 3); }},
        {"a rectangle beyond all of the copy", true, [](TBitmap& b) { b.Canvas().Rectangle(-2, -1, 9, 7); }},
        {"a rectangle over part of the copy", true, [](TBitmap& b) { b.Canvas().Rectangle(1, 0, 3, 2); }},
        {"a rectangle over all of the source", false, [](TBitmap& b) { b.Canvas().Rectangle(0, 0, 3, 3); }},
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap source;
        source.SetSize(3, 3);  // rows of 9 pixel bytes and 3 bytes of padding
        // Different in every case, so that no memory left by an earlier case
        // holds them by chance.
        ++seed;
        // Seed 1 gives 40 to 75, seed 2 gives 80 to 115; seed 6 wraps past 255 to end at 19, still
        // clear of the others.
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 12; ++i)
                source.ScanLine(y)[i] = static_cast<std::uint8_t>(40 * seed + 12 * y + i);
        const std::vector<std::uint8_t> original = BitmapBytes(source);
        TBitmap copy;
        copy.Assign(source);

        // Built row by row rather than with Assign, so it shares no pixels and shows what the
        // write gives on a separate copy. The source is read through the const ScanLine, because
        // the other overload hands out writable bytes and could end the sharing before the write
        // under test.
        TBitmap expected;
        expected.SetSize(3, 3);
        for (int y = 0; y < 3; ++y)
            std::memcpy(expected.ScanLine(y), std::as_const(source).ScanLine(y), 12);
        c.write(expected);
        c.write(c.writeCopy ? copy : source);

        EXPECT_EQ(BitmapBytes(c.writeCopy ? copy : source), BitmapBytes(expected));
        EXPECT_EQ(BitmapBytes(c.writeCopy ? source : copy), original);
    }
}

TEST(Bitmap, RectangleFramesWithThePenAndFillsWithTheBrush)
{
    TBitmap bitmap;
    bitmap.SetSize(6, 5);
    for (int y = 0; y < 5; ++y)
        std::memset(bitmap.ScanLine(y), 0x5A, 18);
    // The right and bottom bounds are exclusive: columns 1 to 4 and rows 1 to 3 are painted, and
    // the pixels around them keep 0x5A.
    bitmap.Canvas().Rectangle(1, 1, 5, 4);
    const char* expected[] = {
        "......",
        ".####.",
        ".#  #.",
        ".####.",
        "......",
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const Pixel want = expected[y][x] == '#' ? kBlack : expected[y][x] == ' ' ? kWhite : Pixel{0x5A, 0x5A, 0x5A};
            EXPECT_EQ(PixelAt(bitmap, x, y), want) << x << "," << y;
        }
}

TEST(Bitmap, RectangleOverTheWholeBitmapHidesItAndLeavesThePadding)
{
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    bitmap.ScanLine(1)[9] = 0xEE;  // padding byte after the third pixel
    // Blue of pixel (1, 1), the one pixel inside the frame, which the brush must turn white.
    bitmap.ScanLine(1)[3] = 0x12;
    bitmap.Canvas().Rectangle(0, 0, 3, 3);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), kBlack);
    EXPECT_EQ(PixelAt(bitmap, 2, 2), kBlack);
    EXPECT_EQ(bitmap.ScanLine(1)[9], 0xEE);
}

TEST(Bitmap, TellsWhenItChanges)
{
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    TBitmap* bitmap = picture.GetBitmap();
    EXPECT_EQ(picture.GetBitmap(), bitmap);
    bitmap->SetSize(2, 2);
    bitmap->Canvas().Rectangle(0, 0, 2, 2);
    // This bitmap belongs to no picture, so its own SetSize adds nothing to the count. The three
    // changes are the SetSize, Rectangle and Assign on the picture's bitmap.
    TBitmap other;
    other.SetSize(1, 1);
    bitmap->Assign(other);
    EXPECT_EQ(changes, 3);
}

// The window's views read their files through the loader they are made with,
// which shows how far a reading has come; the bitmap names the file and tells
// of the change as after any load.
TEST(Picture, ItsBitmapLoadsThroughThePicturesLoader)
{
    std::vector<std::string> asked;
    // Stands in for reading a file: it notes the name and returns a 3 x 2 bitmap, so the path need
    // not exist.
    TPicture picture([&asked](const String& fileName) {
        asked.push_back(fileName.str());
        TBitmap read;
        read.SetSize(3, 2);
        return read;
    });
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    TBitmap& bitmap = *picture.GetBitmap();
    bitmap.LoadFromFile("/nowhere/view.bmp");
    EXPECT_EQ(asked, std::vector<std::string>{"/nowhere/view.bmp"});
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.FileName(), "/nowhere/view.bmp");
    // Taking over the loaded pixels, size and name counts as a single change.
    EXPECT_EQ(changes, 1);
}
