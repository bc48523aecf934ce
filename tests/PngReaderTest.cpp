#include <BitmapPixels.h>
#include <ByteOrder.h>
#include <EditedPictureFiles.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <PictureEncoding.h>
#include <PictureFile.h>
#include <PngReader.h>
#include <TemporaryFolder.h>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSuite = PNGSUITE_DIR;

constexpr const char* kAlteredSignature =
    " is a damaged PNG file: its first 8 bytes are not the PNG signature, as happens to a file sent as text.";

// The suite's files whose names begin with "x" are broken on purpose; each is
// refused with these words after its quoted path.
const std::map<std::string, std::string> kRefusals = {
    {"xc1n0g08.png", " is a damaged PNG file: invalid color type."},
    {"xc9n2c08.png", " is a damaged PNG file: invalid color type."},
    {"xcrn0g04.png", kAlteredSignature},
    {"xcsn0g01.png", " is a damaged PNG file: invalid chunk checksum."},
    {"xd0n2c08.png", " is a damaged PNG file: invalid bit depth."},
    {"xd3n2c08.png", " is a damaged PNG file: invalid bit depth."},
    {"xd9n2c08.png", " is a damaged PNG file: invalid bit depth."},
    {"xdtn0g01.png", " is a damaged PNG file: invalid chunk position."},
    {"xhdn0g08.png", " is a damaged PNG file: invalid chunk checksum."},
    {"xlfn0g04.png", kAlteredSignature},
    {"xs1n0g01.png", kAlteredSignature},
    {"xs2n0g01.png", kAlteredSignature},
    {"xs4n0g01.png", kAlteredSignature},
    {"xs7n0g01.png", kAlteredSignature},
};

// Qt's reading (through libpng) of one pixel, turned into ours by the stated
// rules: 16-bit samples to round(v / 257), then the colour over white.
Pixel Reference(const QImage& image, int x, int y)
{
    double red, green, blue, alpha;
    const bool sixteenBits = image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBX64
                             || image.format() == QImage::Format_Grayscale16
                             || image.format() == QImage::Format_RGBA64_Premultiplied;
    if (sixteenBits) {
        const QRgba64 pixel = image.pixelColor(x, y).rgba64();
        const auto eight = [](unsigned v) { return double(std::lround(v / 257.0)); };
        red = eight(pixel.red());
        green = eight(pixel.green());
        blue = eight(pixel.blue());
        alpha = eight(pixel.alpha());
    } else {
        const QRgb pixel = image.pixel(x, y);
        red = qRed(pixel);
        green = qGreen(pixel);
        blue = qBlue(pixel);
        alpha = qAlpha(pixel);
    }
    const auto over = [alpha](double colour) {
        return static_cast<std::uint8_t>(std::lround((colour * alpha + 255 * (255 - alpha)) / 255));
    };
    return {over(blue), over(green), over(red)};
}

// How many pixels differ from the reference, and the first of them in words.
std::string Differences(const TBitmap& bitmap, const QImage& reference)
{
    int count = 0;
    std::ostringstream first;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const Pixel want = Reference(reference, x, y);
            const Pixel got = PixelAt(bitmap, x, y);
            if (got != want && count++ == 0)
                first << " first at (" << x << ", " << y << "): BGR " << int(got[0]) << " " << int(got[1]) << " "
                      << int(got[2]) << " instead of " << int(want[0]) << " " << int(want[1]) << " "
                      << int(want[2]);
        }
    return count ? std::to_string(count) + " pixels differ," + first.str() : "";
}

// Qt's reader leaves the pixels of a 16-bit RGB picture's transparent colour
// unset. In these two that colour is white, which over white stays white, so
// Qt's reading of the file without its tRNS chunk is the picture as it shows.
const std::set<std::string> kQtMisreadsTransparency = {"tbbn2c16.png", "tbgn2c16.png"};

std::vector<std::uint8_t> WithoutChunk(const std::vector<std::uint8_t>& file, const std::string& type)
{
    std::vector<std::uint8_t> kept(file.begin(), file.begin() + 8);
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        const std::size_t end = std::min(file.size(), at + 12 + length);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) != type)
            kept.insert(kept.end(), file.begin() + at, file.begin() + end);
        at = end;
    }
    return kept;
}

QImage QtReading(const std::string& name, const fs::path& path)
{
    if (!kQtMisreadsTransparency.contains(name))
        return QImage(QString::fromStdString(path.string()));
    const std::vector<std::uint8_t> opaque = WithoutChunk(ReadBytes(path), "tRNS");
    return QImage::fromData(opaque.data(), static_cast<int>(opaque.size()), "PNG");
}

std::vector<std::string> SuiteFiles()
{
    std::vector<std::string> names;
    if (fs::is_directory(kSuite / "png"))
        for (const auto& entry : fs::directory_iterator(kSuite / "png"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PngSuite : public testing::TestWithParam<std::string> {};

TEST_P(PngSuite, MatchesQtOrIsRefusedAsDecided)
{
    const std::string& name = GetParam();
    const fs::path path = kSuite / "png" / name;
    TBitmap bitmap;
    if (name.starts_with("x")) {
        const auto refusal = kRefusals.find(name);
        ASSERT_NE(refusal, kRefusals.end()) << "no refusal decided for " << name;
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(path.string()), EInvalidGraphic, InQuotes(path) + refusal->second);
        EXPECT_EQ(bitmap.Width(), 0);
        return;
    }
    bitmap.LoadFromFile(path.string());
    const QImage reference = QtReading(name, path);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(bitmap.Width(), reference.width());
    ASSERT_EQ(bitmap.Height(), reference.height());
    EXPECT_EQ(Differences(bitmap, reference), "");
    // The reader over bytes in memory, as the fuzzer drives it, decodes alike.
    EXPECT_EQ(BitmapBytes(DecodePng(ReadBytes(path), path.string())), BitmapBytes(bitmap));
}

std::string TestName(const testing::TestParamInfo<std::string>& info)
{
    return info.param.substr(0, info.param.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(Suite, PngSuite, testing::ValuesIn(SuiteFiles()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PngSuite);

TEST(PngSuiteTable, EveryRefusalNamesAFileOfTheSuite)
{
    if (!fs::is_directory(kSuite / "png"))
        GTEST_SKIP() << "the PNG suite is not at " << kSuite << "; its files are not tested";
    for (const auto& [name, message] : kRefusals)
        EXPECT_TRUE(fs::exists(kSuite / "png" / name)) << name;
}

// An 8-bit palette picture of one row, its pixels `indices`, with a palette
// of `colours` greys.
std::vector<std::uint8_t> PalettePicture(const std::vector<std::uint8_t>& indices, int colours)
{
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < colours; ++i)
        palette.insert(palette.end(), 3, static_cast<std::uint8_t>(100 + i));
    std::vector<std::uint8_t> row = {0};  // no filter
    row.insert(row.end(), indices.begin(), indices.end());
    return PngOfRows({static_cast<std::uint32_t>(indices.size()), 1, 8, 3}, row, palette);
}

TEST(PngReader, APalettePictureWithinItsPaletteOpens)
{
    const TBitmap bitmap = DecodePng(PalettePicture({0, 1, 1, 0}, 2), "palette.png");
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.ScanLine(0)[3], 101);
}

// Extra chunks are counted by their declared lengths as they pass, kept or
// not: a private chunk of 60 MB is read over, and a second one is refused
// before its data is read.
TEST(PngReader, ExtraChunksLongerTogetherThanAreReadAreRefused)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> good = EncodePng(PatternedBitmap(40, 30));
    std::uint64_t size = 0;
    const fs::path path = folder.Path() / "private.png";
    const std::vector<FilePiece> pieces = PngWithZeroChunks(good, "prVt", 60u << 20, 2, size);
    WriteSparseFile(path, pieces, size);
    EXPECT_THROW_MESSAGE(ReadPictureFile(path.string()), EInvalidGraphic,
                         InQuotes(path) + " has more text or other extra chunks than the 1000 or the 64 MB that are"
                                          " read, which is not supported.");
}

// Interlaced pictures are converted pass by pass as their rows arrive: each
// reads as the same picture stored row by row.
TEST(PngReader, AnInterlacedPictureReadsAsTheSamePictureNotInterlaced)
{
    if (!fs::is_directory(kSuite / "png"))
        GTEST_SKIP() << "the PNG suite is not beside the source tree";
    for (const char* kind : {"0g01", "0g16", "2c08", "2c16", "3p04", "4a08", "6a08", "6a16"}) {
        SCOPED_TRACE(kind);
        const TBitmap interlaced = ReadPictureFile((kSuite / "png" / ("basi" + std::string(kind) + ".png")).string());
        const TBitmap plain = ReadPictureFile((kSuite / "png" / ("basn" + std::string(kind) + ".png")).string());
        ASSERT_EQ(BitmapBytes(interlaced), BitmapBytes(plain));
    }
}

TEST(PngReader, RefusesEachFaultWithItsOwnSentence)
{
    const std::vector<std::uint8_t> good = EncodePng(PatternedBitmap(40, 30));
    const auto first = [&good](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // One bit changed in the middle of the compressed pixel data.
    std::vector<std::uint8_t> changed = good;
    changed[good.size() / 2] ^= 0x01;
    // After the header, 1001 text chunks.
    std::vector<std::uint8_t> manyTexts(good.begin(), good.begin() + 33);
    const std::vector<std::uint8_t> text = PngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    for (int i = 0; i < 1001; ++i)
        manyTexts.insert(manyTexts.end(), text.begin(), text.end());
    manyTexts.insert(manyTexts.end(), good.begin() + 33, good.end());
    // The same with private chunks, which the library passes over unkept.
    std::vector<std::uint8_t> manyPrivate(good.begin(), good.begin() + 33);
    const std::vector<std::uint8_t> empty = PngChunk("prVt", {});
    for (int i = 0; i < 1001; ++i)
        manyPrivate.insert(manyPrivate.end(), empty.begin(), empty.end());
    manyPrivate.insert(manyPrivate.end(), good.begin() + 33, good.end());
    // A chunk claiming more than is read, the file ending after its header:
    // refused on its length, before its data would be found missing.
    std::vector<std::uint8_t> longChunk = first(33);
    const std::vector<std::uint8_t> longHeader = {0x04, 0x00, 0x00, 0x01, 'p', 'r', 'V', 't'};
    longChunk.insert(longChunk.end(), longHeader.begin(), longHeader.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;  // the words after the quoted name
    };
    const Case cases[] = {
        {"another signature", first(0), " is not a PNG file: it does not begin with the PNG signature."},
        {"cut in the header", first(20), " is truncated: it ends inside its headers."},
        {"cut in the pixel data", first(good.size() / 2), " is truncated: its pixel data ends before the last row."},
        {"changed pixel data", changed, " is a damaged PNG file: invalid scanline filter."},
        {"side too long", WithPngHeader(good, {65536, 1}),
         " is 65536 x 1 pixels, more than the 65535 a side and 268435456 in all that can be read."},
        {"too many pixels", WithPngHeader(good, {16385, 16384}),
         " is 16385 x 16384 pixels, more than the 65535 a side and 268435456 in all that can be read."},
        {"more text chunks than are read", manyTexts,
         " has more text or other extra chunks than the 1000 or the 64 MB that are read, which is not supported."},
        {"more private chunks than are read", manyPrivate,
         " has more text or other extra chunks than the 1000 or the 64 MB that are read, which is not supported."},
        {"a chunk longer than is read", longChunk,
         " has more text or other extra chunks than the 1000 or the 64 MB that are read, which is not supported."},
        {"a pixel past the palette's end", PalettePicture({0, 1, 7, 0}, 2),
         " is a damaged PNG file: a pixel has colour 7 of a palette of 2 colours, past its end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(DecodePng(c.bytes, "small.png"), EInvalidGraphic,
                             "\"small.png\"" + std::string(c.message));
    }
}

// Once the pixel data has been read and its checksums agree, nothing after
// it can change a pixel: a file without its end chunk, or whose end chunk is
// damaged, opens.
TEST(PngReader, AFileWhosePixelsAreCompleteAndCheckedOpensWhateverFollows)
{
    const TBitmap picture = PatternedBitmap(40, 30);
    const std::vector<std::uint8_t> file = EncodePng(picture);
    const std::vector<std::uint8_t> withoutEnd(file.begin(), file.end() - 12);
    std::vector<std::uint8_t> endChecksumWrong = file;
    endChecksumWrong.back() ^= 0x01;
    for (const auto& variant : {withoutEnd, endChecksumWrong})
        EXPECT_EQ(BitmapBytes(DecodePng(variant, "small.png")), BitmapBytes(picture));
    // The last pixel data chunk's own checksum is still checked.
    std::vector<std::uint8_t> dataChecksumWrong = file;
    dataChecksumWrong[file.size() - 13] ^= 0x01;
    EXPECT_THROW(DecodePng(dataChecksumWrong, "small.png"), EInvalidGraphic);
}

} // namespace
