#include <BitmapPixels.h>
#include <EditedPictureFiles.h>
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

JpegOptions ScannedAs(JpegScans scans)
{
    JpegOptions options;
    options.scans = scans;
    return options;
}

// The file with the byte `offset` bytes after its frame header's marker set
// to `value`, and the marker itself when `offset` is 1.
std::vector<std::uint8_t> WithFrameByte(std::vector<std::uint8_t> file, std::size_t offset, std::uint8_t value)
{
    file[JpegMarkerAt(file, 0xC0) + offset] = value;
    return file;
}

// The file up to the `scan`-th start-of-scan marker (counted from 1).
std::vector<std::uint8_t> BeforeScan(const std::vector<std::uint8_t>& file, int scan)
{
    std::size_t at = 0;
    for (int found = 0; found < scan && at < file.size(); ++at)
        found += file[at] == 0xFF && at + 1 < file.size() && file[at + 1] == 0xDA;
    return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at - 1)};
}

TEST(JpegReader, RefusesEachFaultWithItsOwnSentence)
{
    const std::vector<std::uint8_t> good = EncodeJpeg(Ramp(64, 64, Ramps::Colour));
    const std::vector<std::uint8_t> progressive = EncodeJpeg(Ramp(64, 64, Ramps::Colour), ScannedAs(JpegScans::Progressive));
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
         " is 20000 x 20000 pixels, more than the 65500 a side and 268435456 in all that can be read."},
        {"a side longer than JPEG's", WithFrameSize(good, 65501, 1),
         " is 65501 x 1 pixels, more than the 65500 a side and 268435456 in all that can be read."},
        // The decoder has taken the first 7 of the 11 bytes in with the data.
        {"bytes left over after the scan's data", WithBytesBefore(good, 0xD9, std::vector<std::uint8_t>(11, 0x12)),
         " is a damaged JPEG file: corrupt JPEG data: 4 extraneous bytes before marker 0xd9."},
        {"a progressive file cut between its scans", BeforeScan(progressive, 5),
         " is truncated: its pixel data ends before the last row."},
        {"more scans than any encoder writes", EncodeJpeg(Ramp(16, 16, Ramps::Colour), ScannedAs(JpegScans::EveryCoefficient)),
         " has more than 100 scans, far more than a JPEG picture is made of."},
        {"12-bit samples", WithFrameByte(good, 4, 12),
         " is a JPEG file of 12-bit samples, which is not supported: only 8-bit JPEG files open."},
        {"lossless", WithFrameByte(good, 1, 0xC3),
         " is a lossless JPEG file, which is not supported: only baseline and progressive JPEG files open."},
        {"hierarchical", WithFrameByte(good, 1, 0xC5),
         " is a hierarchical JPEG file, which is not supported: only baseline and progressive JPEG files open."},
        {"more than a megabyte outside any segment",
         WithBytesBefore(good, 0xDB, std::vector<std::uint8_t>((1 << 20) + 1)),
         " is a damaged JPEG file: more than 1 MB of its bytes lie outside any of its segments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(DecodeJpeg(c.bytes, "photo.jpg"), EInvalidGraphic,
                             InQuotes("photo.jpg") + c.message);
    }
}

// Many cameras write stray bytes between the segments of their files, and
// phones write megabytes after the picture's end; the library passes over
// them, and every pixel is the file's own. Fill bytes before a marker are
// the format's own and never count as stray.
TEST(JpegReader, StrayBytesFillAndWhatFollowsTheEndAreHarmless)
{
    const std::vector<std::uint8_t> file = EncodeJpeg(Ramp(40, 24, Ramps::Colour));
    std::vector<std::uint8_t> trailing = file;
    trailing.resize(file.size() + (3 << 20), 0x5A);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"three stray bytes", WithBytesBefore(file, 0xDB, {0x12, 0x34, 0x56})},
        {"a megabyte of stray bytes", WithBytesBefore(file, 0xDB, std::vector<std::uint8_t>(1 << 20))},
        {"3 MB of fill", WithBytesBefore(file, 0xDB, std::vector<std::uint8_t>(3 << 20, 0xFF))},
        {"3 MB after the end", trailing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitmapBytes(DecodeJpeg(c.bytes, "camera.jpg")), BitmapBytes(DecodeJpeg(file, "camera.jpg")));
    }
}

// Every row is in the file, and the pixels are those of the whole file.
TEST(JpegReader, AFileMissingOnlyItsEndMarkerOpens)
{
    for (const JpegScans scans : {JpegScans::Baseline, JpegScans::Progressive}) {
        SCOPED_TRACE(scans == JpegScans::Baseline ? "baseline" : "progressive");
        const std::vector<std::uint8_t> file = EncodeJpeg(Ramp(40, 24, Ramps::Colour), ScannedAs(scans));
        const std::vector<std::uint8_t> withoutEnd(file.begin(), file.end() - 2);
        EXPECT_EQ(BitmapBytes(DecodeJpeg(withoutEnd, "photo.jpg")), BitmapBytes(DecodeJpeg(file, "photo.jpg")));
    }
}

} // namespace
