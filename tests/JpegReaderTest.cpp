#include <BitmapPixels.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <JpegReader.h>
#include <PictureEncoding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// How far a channel of a decoded picture may be from the pixels it was made
// from, at quality 100 without chroma subsampling on smooth pictures.
constexpr int kTolerance = 3;

// Smooth ramps in each channel; grey ones for a grey file.
enum class Ramps { Colour, Grey };

TBitmap Ramp(int width, int height, Ramps ramps)
{
    TBitmap bitmap = TBitmap::WithUnsetPixels(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        std::fill(row, row + bitmap.RowBytes(), 0);
        for (int x = 0; x < width; ++x) {
            const Pixel colour{static_cast<std::uint8_t>(20 + 3 * (x + y)), static_cast<std::uint8_t>(30 + 4 * y),
                               static_cast<std::uint8_t>(10 + 5 * x)};
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = ramps == Ramps::Grey ? colour[1] : colour[k];
        }
    }
    return bitmap;
}

// The largest difference of a channel between two pictures of one size.
int LargestDifference(const TBitmap& got, const TBitmap& want)
{
    int largest = 0;
    for (int y = 0; y < want.Height(); ++y)
        for (int i = 0; i < 3 * want.Width(); ++i)
            largest = std::max(largest, std::abs(got.ScanLine(y)[i] - want.ScanLine(y)[i]));
    return largest;
}

struct Variant {
    const char* name;
    JpegOptions options;
    Ramps ramps;
};

TEST(JpegReader, DecodesEachKindOfFileNearTheKnownPixels)
{
    const auto options = [](JpegColours colours, JpegScans scans) {
        JpegOptions chosen;
        chosen.colours = colours;
        chosen.scans = scans;
        return chosen;
    };
    const Variant variants[] = {
        {"baseline", options(JpegColours::Colour, JpegScans::Baseline), Ramps::Colour},
        {"progressive", options(JpegColours::Colour, JpegScans::Progressive), Ramps::Colour},
        {"grey", options(JpegColours::Grey, JpegScans::Baseline), Ramps::Grey},
        {"progressive grey", options(JpegColours::Grey, JpegScans::Progressive), Ramps::Grey},
        {"Adobe's inverted CMYK", options(JpegColours::InvertedCmyk, JpegScans::Baseline), Ramps::Colour},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const TBitmap picture = Ramp(45, 37, variant.ramps);
        const TBitmap decoded = DecodeJpeg(EncodeJpeg(picture, variant.options), "ramp.jpg");
        ASSERT_EQ(decoded.Width(), 45);
        ASSERT_EQ(decoded.Height(), 37);
        EXPECT_LE(LargestDifference(decoded, picture), kTolerance);
        for (int y = 0; y < decoded.Height(); ++y)
            for (std::int64_t i = 3 * decoded.Width(); i < decoded.RowBytes(); ++i)
                ASSERT_EQ(decoded.ScanLine(y)[i], 0) << "padding of row " << y;
    }
}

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

// Where the first marker of `code` (0xFF, code) is in a file.
std::size_t MarkerAt(const std::vector<std::uint8_t>& file, std::uint8_t code)
{
    for (std::size_t at = 2; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == code)
            return at;
    return file.size();
}

// The frame header's height and width, two bytes each after the marker, its
// length and the sample precision.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> file, std::uint16_t width, std::uint16_t height)
{
    const std::size_t frame = MarkerAt(file, 0xC0);
    file[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    file[frame + 6] = static_cast<std::uint8_t>(height);
    file[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    file[frame + 8] = static_cast<std::uint8_t>(width);
    return file;
}

TEST(JpegReader, RefusesEachFaultWithItsOwnSentence)
{
    const std::vector<std::uint8_t> good = EncodeJpeg(Ramp(64, 64, Ramps::Colour));
    const auto first = [&good](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // An end-of-image marker halfway through the compressed pixels.
    std::vector<std::uint8_t> endEarly = good;
    endEarly[good.size() / 2] = 0xFF;
    endEarly[good.size() / 2 + 1] = 0xD9;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;  // the words after the quoted name
    };
    const Case cases[] = {
        {"another signature", first(2), " is not a JPEG file: it does not begin with a JPEG marker."},
        {"cut in the headers", first(100), " is truncated: it ends inside its headers."},
        {"cut in the pixel data", first(good.size() / 2), " is truncated: its pixel data ends before the last row."},
        {"a marker inside the pixel data", endEarly,
         " is a damaged JPEG file: corrupt JPEG data: premature end of data segment."},
        {"no rows", WithFrameSize(good, 64, 0), " is a damaged JPEG file: empty JPEG image (DNL not supported)."},
        {"too many pixels", WithFrameSize(good, 20000, 20000),
         " is 20000 x 20000 pixels, more than the 65535 a side and 268435456 in all that can be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(DecodeJpeg(c.bytes, "photo.jpg"), EInvalidGraphic,
                             InQuotes("photo.jpg") + c.message);
    }
}

// Many cameras write stray bytes between the segments of their files; the
// library passes over them with a warning, and every pixel is the file's own.
TEST(JpegReader, StrayBytesBeforeAMarkerAreHarmless)
{
    const std::vector<std::uint8_t> file = EncodeJpeg(Ramp(40, 24, Ramps::Colour));
    std::vector<std::uint8_t> stray = file;
    const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x56};
    stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(MarkerAt(file, 0xDB)), bytes.begin(), bytes.end());
    EXPECT_EQ(BitmapBytes(DecodeJpeg(stray, "camera.jpg")), BitmapBytes(DecodeJpeg(file, "camera.jpg")));
}

} // namespace
