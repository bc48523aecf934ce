#include <BitmapPixels.h>
#include <EditedPictureFiles.h>
#include <Graphics.h>
#include <JpegReader.h>
#include <PictureEncoding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// The orientation a camera writes in its EXIF block, as the JPEG reader
// applies it.

namespace {

// Six blocks of 16 x 16 pixels, each of a colour named by a letter, laid out
// as the rows of text in `layout` ("RGB/WKY": red, green, blue over white,
// black, yellow).
const char kColourLetters[] = "RGBWKY";
const Pixel kColours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 255, 255}};

TBitmap Blocks(const std::string& layout)
{
    const int columns = static_cast<int>(layout.find('/'));
    const int rows = static_cast<int>(layout.size() + 1) / (columns + 1);
    TBitmap bitmap;
    bitmap.SetSize(16 * columns, 16 * rows);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const char letter = layout[(y / 16) * (columns + 1) + x / 16];
            const Pixel colour = kColours[std::string(kColourLetters).find(letter)];
            std::copy(colour.begin(), colour.end(), bitmap.ScanLine(y) + 3 * x);
        }
    return bitmap;
}

// The layout of 16 x 16 blocks that a picture shows, read at their centres,
// each the letter of the nearest colour.
std::string Layout(const TBitmap& bitmap)
{
    std::string layout;
    for (int row = 0; row < bitmap.Height() / 16; ++row) {
        if (row > 0)
            layout += '/';
        for (int column = 0; column < bitmap.Width() / 16; ++column) {
            const Pixel centre = PixelAt(bitmap, 16 * column + 8, 16 * row + 8);
            int nearest = 0;
            int distance = 1 << 30;
            for (int c = 0; c < 6; ++c) {
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d += std::abs(centre[k] - kColours[c][k]);
                if (d < distance) {
                    distance = d;
                    nearest = c;
                }
            }
            layout += kColourLetters[nearest];
        }
    }
    return layout;
}

struct Turn {
    std::uint16_t orientation;
    const char* shows;  // what the stored "RGB/WKY" shows upright
};

void PrintTo(const Turn& turn, std::ostream* out)
{
    *out << "orientation " << turn.orientation;
}

class ExifOrientation : public testing::TestWithParam<Turn> {};

TEST_P(ExifOrientation, TurnsThePictureUpright)
{
    const TBitmap stored = Blocks("RGB/WKY");
    const std::vector<std::uint8_t> file
        = EncodeJpeg(stored, {.app1 = ExifWithOrientation(GetParam().orientation)});
    EXPECT_EQ(Layout(DecodeJpeg(file, "photo.jpg")), GetParam().shows);
}

const Turn kTurns[] = {
    {1, "RGB/WKY"},          // as stored
    {2, "BGR/YKW"},          // mirrored
    {3, "YKW/BGR"},          // turned half round
    {4, "WKY/RGB"},          // upside down, mirrored
    {5, "RW/GK/BY"},         // transposed
    {6, "WR/KG/YB"},         // turned a quarter clockwise
    {7, "YB/KG/WR"},         // transversed
    {8, "BY/GK/RW"},         // turned a quarter anticlockwise
    {9, "RGB/WKY"},          // out of range: as stored
};

std::string TurnName(const testing::TestParamInfo<Turn>& info)
{
    return "Orientation" + std::to_string(info.param.orientation);
}

INSTANTIATE_TEST_SUITE_P(AllEight, ExifOrientation, testing::ValuesIn(kTurns), TurnName);

// Photo software writes other APP1 segments (XMP) beside the camera's EXIF
// block, and a hostile file may hold hundreds of thousands of empty ones:
// only the first EXIF block counts, and the many cost no more than their
// bytes to read.
TEST(ExifBlock, TheFirstAmongManySegmentsGivesTheOrientation)
{
    const std::vector<std::uint8_t> file
        = EncodeJpeg(Blocks("RGB/WKY"), {.app1 = ExifWithOrientation(6)});
    const auto segment = [](const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> bytes(4 + data.size());
        bytes[0] = 0xFF;
        bytes[1] = 0xE1;
        bytes[2] = static_cast<std::uint8_t>((data.size() + 2) >> 8);
        bytes[3] = static_cast<std::uint8_t>(data.size() + 2);
        std::copy(data.begin(), data.end(), bytes.begin() + 4);
        return bytes;
    };
    std::vector<std::uint8_t> before;
    for (int i = 0; i < 100000; ++i)
        before.insert(before.end(), {0xFF, 0xE1, 0x00, 0x02});
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    std::vector<std::uint8_t> xmpData(xmp.begin(), xmp.end());
    xmpData.push_back(0);
    const std::vector<std::uint8_t> xmpSegment = segment(xmpData);
    before.insert(before.end(), xmpSegment.begin(), xmpSegment.end());
    const std::vector<std::uint8_t> laterExif = segment(ExifWithOrientation(3));
    std::vector<std::uint8_t> many = WithBytesBefore(WithBytesBefore(file, 0xDB, laterExif), 0xE1, before);
    EXPECT_EQ(Layout(DecodeJpeg(many, "photo.jpg")), "WR/KG/YB");
}

} // namespace
