/*
 * Tests reading of BMP files from two sides: the files of the public BMP suite, each with its
 * outcome decided in a table, and small files built here byte by byte, some malformed and some
 * only lacking their end. The suite's tests are skipped where its folder is absent; the others
 * need nothing from outside. SmallBmp builds a file, Patched and Cut spoil it, and the bytes go to
 * DecodeBmp directly or through a temporary folder to TBitmap::LoadFromFile. Expected messages
 * hold "@" for the quoted path, which WithPath fills in before the comparison.
 */
#include <BitmapPixels.h>
#include <BmpReader.h>
#include <ByteOrder.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <TemporaryFolder.h>

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The path is fixed when the tests are compiled; whether the folder exists is asked only as they
// run.
const fs::path kSuite = BMPSUITE_DIR;

// What our reader does with one file of the public BMP suite.
enum class Outcome {
    Matches,  // reads it, equal to the reference in ref/ wherever that is opaque
    Reads,    // reads it; no reference to compare with
    Refuses,  // raises EInvalidGraphic with the message given ("@" is the quoted path)
};

struct SuiteFile {
    const char* file;
    Outcome outcome;
    const char* detail;  // the reference image, or the message
    // Used for Matches alone; the 0 of most rows demands equal bytes.
    int tolerance = 0;   // how far a channel may be from the reference
};

// GoogleTest finds this by the type of its argument and prints a failing parameter by its file
// name, where it would otherwise dump the struct's bytes.
void PrintTo(const SuiteFile& file, std::ostream* out)
{
    *out << file.file;
}

// A file of the suite that has no row here fails BmpSuiteTable below, so a new one has to be given
// an outcome. Many rows share a reference, since they store the same picture in different ways.
const SuiteFile kSuiteFiles[] = {
    {"g/pal1.bmp", Outcome::Matches, "pal1.png"},
    {"g/pal1bg.bmp", Outcome::Matches, "pal1bg.png"},
    {"g/pal1wb.bmp", Outcome::Matches, "pal1.png"},
    {"g/pal4.bmp", Outcome::Matches, "pal4.png"},
    {"g/pal4gs.bmp", Outcome::Matches, "pal4gs.png"},
    {"g/pal4rle.bmp", Outcome::Matches, "pal4.png"},
    {"g/pal8-0.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8gs.bmp", Outcome::Matches, "pal8gs.png"},
    {"g/pal8nonsquare.bmp", Outcome::Matches, "pal8nonsquare-e.png"},
    {"g/pal8os2.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8rle.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8topdown.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8v4.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8v5.bmp", Outcome::Matches, "pal8.png"},
    {"g/pal8w124.bmp", Outcome::Matches, "pal8w124.png"},
    {"g/pal8w125.bmp", Outcome::Matches, "pal8w125.png"},
    {"g/pal8w126.bmp", Outcome::Matches, "pal8w126.png"},
    {"g/rgb16-565.bmp", Outcome::Matches, "rgb16-565.png"},
    {"g/rgb16-565pal.bmp", Outcome::Matches, "rgb16-565.png"},
    {"g/rgb16.bmp", Outcome::Matches, "rgb16.png"},
    {"g/rgb16bfdef.bmp", Outcome::Matches, "rgb16.png"},
    {"g/rgb24.bmp", Outcome::Matches, "rgb24.png"},
    {"g/rgb24pal.bmp", Outcome::Matches, "rgb24.png"},
    {"g/rgb32.bmp", Outcome::Matches, "rgb24.png"},
    {"g/rgb32bf.bmp", Outcome::Matches, "rgb24.png"},
    {"g/rgb32bfdef.bmp", Outcome::Matches, "rgb24.png"},

    {"q/pal1huffmsb.bmp", Outcome::Refuses, "@ uses Huffman 1D compression, which is not supported."},
    {"q/pal1p1.bmp", Outcome::Matches, "pal1p1.png"},
    {"q/pal2.bmp", Outcome::Matches, "pal2.png"},
    {"q/pal2color.bmp", Outcome::Matches, "pal2color.png"},
    // Pixels an RLE stream leaves out are black: the suite's "-b" rendering.
    {"q/pal4rlecut.bmp", Outcome::Matches, "pal4rlecut-b.png"},
    {"q/pal4rletrns.bmp", Outcome::Matches, "pal4rletrns-b.png"},
    {"q/pal8offs.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2-hs.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2-sz.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2sp.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2v2-16.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2v2-40sz.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2v2-sz.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8os2v2.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8oversizepal.bmp", Outcome::Matches, "pal8.png"},
    {"q/pal8rlecut.bmp", Outcome::Matches, "pal8rlecut-b.png"},
    {"q/pal8rletrns.bmp", Outcome::Matches, "pal8rletrns-b.png"},
    {"q/rgb16-231.bmp", Outcome::Matches, "rgb16-231.png"},
    {"q/rgb16-3103.bmp", Outcome::Matches, "rgb16-3103.png"},
    {"q/rgb16faketrns.bmp", Outcome::Matches, "rgb16.png"},
    {"q/rgb24jpeg.bmp", Outcome::Refuses, "@ uses JPEG compression, which is not supported."},
    {"q/rgb24largepal.bmp", Outcome::Matches, "rgb24.png"},
    {"q/rgb24lprof.bmp", Outcome::Matches, "rgb24.png"},
    {"q/rgb24png.bmp", Outcome::Refuses, "@ uses PNG compression, which is not supported."},
    {"q/rgb24prof.bmp", Outcome::Matches, "rgb24.png"},
    // Colour profiles are not applied, so red and green stay swapped.
    {"q/rgb24prof2.bmp", Outcome::Reads, ""},
    {"q/rgb24rle24.bmp", Outcome::Refuses, "@ uses RLE24 compression, which is not supported."},
    // Its reference is the 8-bit picture that its 11- and 10-bit channels were
    // made from, and rounding those back to 8 bits lands one off in places.
    {"q/rgb32-111110.bmp", Outcome::Matches, "rgb24.png", 1},
    {"q/rgb32-7187.bmp", Outcome::Matches, "rgb32-7187.png"},
    {"q/rgb32-xbgr.bmp", Outcome::Matches, "rgb24.png"},
    {"q/rgb32fakealpha.bmp", Outcome::Matches, "rgb24.png"},
    {"q/rgb32h52.bmp", Outcome::Matches, "rgb24.png"},
    {"q/rgba16-1924.bmp", Outcome::Matches, "rgba16-1924.png"},
    {"q/rgba16-4444.bmp", Outcome::Matches, "rgba16-4444.png"},
    {"q/rgba16-5551.bmp", Outcome::Matches, "rgba16-5551.png"},
    {"q/rgba32-1.bmp", Outcome::Matches, "rgba32.png"},
    {"q/rgba32-1010102.bmp", Outcome::Matches, "rgba32-1010102.png"},
    {"q/rgba32-2.bmp", Outcome::Matches, "rgba32.png"},
    {"q/rgba32-61754.bmp", Outcome::Matches, "rgba32-61754.png"},
    {"q/rgba32-81284.bmp", Outcome::Matches, "rgba32-81284.png"},
    {"q/rgba32abf.bmp", Outcome::Matches, "rgba32.png"},
    {"q/rgba32h56.bmp", Outcome::Matches, "rgba32.png"},
    {"q/rgba64.bmp", Outcome::Refuses, "@ has 64 bits per pixel, which is not supported."},

    {"b/badbitcount.bmp", Outcome::Refuses, "@ has 30000 bits per pixel, which is not supported."},
    {"b/badbitssize.bmp", Outcome::Matches, "pal1.png"},
    {"b/baddens1.bmp", Outcome::Matches, "pal1.png"},
    {"b/baddens2.bmp", Outcome::Matches, "pal1.png"},
    {"b/badfilesize.bmp", Outcome::Matches, "pal1.png"},
    {"b/badheadersize.bmp", Outcome::Refuses, "@ has a header of 66 bytes, which is not a supported BMP header size."},
    {"b/badpalettesize.bmp", Outcome::Refuses,
     "The palette of @ (305402420 colours) does not fit between its headers and its pixel data."},
    {"b/badplanes.bmp", Outcome::Matches, "pal1.png"},
    {"b/badrle.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badrle4.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badrle4bis.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badrle4ter.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badrlebis.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badrleter.bmp", Outcome::Refuses, "@ has an RLE run that leaves its row or the picture."},
    {"b/badwidth.bmp", Outcome::Refuses, "@ has a width of -127 pixels; a picture is at least 1 pixel wide."},
    // Indices past the end of the palette are black.
    {"b/pal8badindex.bmp", Outcome::Reads, ""},
    {"b/reallybig.bmp", Outcome::Refuses,
     "@ is 3000000 x 2000000 pixels, more than the 65535 a side and 268435456 in all that can be read."},
    {"b/rgb16-880.bmp", Outcome::Matches, "rgb16-880.png"},
    {"b/rletopdown.bmp", Outcome::Reads, ""},
    {"b/shortfile.bmp", Outcome::Refuses, "@ is truncated: its pixel data ends before the last row."},

    {"x/ba-bm.bmp", Outcome::Refuses, "@ is not a picture that can be opened: only BMP, PNG and JPEG files can."},
};

std::string WithPath(const std::string& pattern, const fs::path& path)
{
    std::string message = pattern;
    const auto at = message.find('@');
    // Only the first "@" is replaced, so one inside the path itself stays as it is. A pattern
    // without any comes back unchanged.
    if (at != std::string::npos)
        message.replace(at, 1, InQuotes(path));
    return message;
}

// The opaque pixels of the reference whose colour differs from ours by more
// than `tolerance` in some channel: how many, and the first of them in words.
struct Difference {
    int pixels = 0;
    std::string first;
};

// Goes by the reference's size and reads the bitmap at the same coordinates, so the caller must
// have found the two sizes equal first.
Difference CompareWithReference(const TBitmap& bitmap, const QImage& reference, int tolerance)
{
    Difference difference;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb want = reference.pixel(x, y);
            const std::uint8_t* got = bitmap.ScanLine(y) + 3 * x;
            // The bytes are promoted to int before the subtraction, so a difference may be
            // negative and std::abs sees its true size. With a tolerance of 1, 127 passes for 128
            // and 126 does not.
            const bool near = std::abs(got[0] - qBlue(want)) <= tolerance
                              && std::abs(got[1] - qGreen(want)) <= tolerance
                              && std::abs(got[2] - qRed(want)) <= tolerance;
            // The bitmap holds three bytes a pixel and no alpha, so where the reference is not
            // fully opaque there is no colour to hold it to.
            if (qAlpha(want) != 255 || near)
                continue;
            // All differing pixels are counted, but the text is made for the first alone, while
            // the count is still 0.
            if (difference.pixels++ == 0) {
                std::ostringstream text;
                text << "(" << x << ", " << y << "): BGR " << int(got[0]) << " " << int(got[1]) << " "
                     << int(got[2]) << " instead of " << qBlue(want) << " " << qGreen(want) << " " << qRed(want);
                difference.first = text.str();
            }
        }
    return difference;
}

class BmpSuite : public testing::TestWithParam<SuiteFile> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the body may take the
        // suite's folder for granted.
        if (!fs::is_directory(kSuite))
            GTEST_SKIP() << "the BMP suite is not at " << kSuite << "; its files are not tested";
    }
};

TEST_P(BmpSuite, ReadsOrRefusesAsDecided)
{
    const SuiteFile& suiteFile = GetParam();
    const fs::path path = kSuite / suiteFile.file;
    TBitmap bitmap;
    if (suiteFile.outcome == Outcome::Refuses) {
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(path.string()), EInvalidGraphic, WithPath(suiteFile.detail, path));
        // The bitmap was empty before the load and has to be so after the refusal.
        EXPECT_EQ(bitmap.Width(), 0);
        return;
    }

    bitmap.LoadFromFile(path.string());
    // An empty bitmap would pass the row comparison below without comparing anything, so the size
    // is checked first.
    ASSERT_GT(bitmap.Width(), 0);
    ASSERT_GT(bitmap.Height(), 0);
    // The reader over bytes in memory, as the fuzzer drives it, decodes alike.
    const TBitmap fromMemory = DecodeBmp(ReadBytes(path), path.string());
    ASSERT_EQ(fromMemory.Width(), bitmap.Width());
    ASSERT_EQ(fromMemory.Height(), bitmap.Height());
    // Compares 3 bytes for each pixel and leaves out the padding at the row's end, which is no
    // part of the picture.
    for (int y = 0; y < bitmap.Height(); ++y)
        ASSERT_EQ(std::memcmp(fromMemory.ScanLine(y), bitmap.ScanLine(y), 3 * std::size_t(bitmap.Width())), 0)
            << "row " << y;

    if (suiteFile.outcome == Outcome::Matches) {
        const QImage reference(QString::fromStdString((kSuite / "ref" / suiteFile.detail).string()));
        ASSERT_FALSE(reference.isNull()) << suiteFile.detail;
        // Fatal assertions, because CompareWithReference would read outside a bitmap smaller than
        // the reference.
        ASSERT_EQ(bitmap.Width(), reference.width());
        ASSERT_EQ(bitmap.Height(), reference.height());
        const Difference difference = CompareWithReference(bitmap, reference, suiteFile.tolerance);
        EXPECT_EQ(difference.pixels, 0) << "first at " << difference.first;
    }
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
// "g/pal8-0.bmp" becomes "g_pal8_0_bmp" and, without its last four characters, "g_pal8_0". Two
// files that differ only in punctuation would clash.
std::string TestName(const testing::TestParamInfo<SuiteFile>& info)
{
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name.substr(0, name.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpSuite, testing::ValuesIn(kSuiteFiles), TestName);

// Looks from the folders to the table only. The other way round is covered by BmpSuite, where a
// row whose file is gone fails as the file cannot be opened.
TEST(BmpSuiteTable, CoversEveryFileOfTheSuite)
{
    // Without the skip, directory_iterator would throw on the absent folder.
    if (!fs::is_directory(kSuite))
        GTEST_SKIP() << "the BMP suite is not at " << kSuite;
    std::set<std::string> listed;
    for (const SuiteFile& file : kSuiteFiles)
        listed.insert(file.file);
    // Takes whatever lies in the four folders, of any extension, so a stray file there fails the
    // test too.
    for (const char* folder : {"g", "q", "b", "x"})
        for (const auto& entry : fs::directory_iterator(kSuite / folder))
            EXPECT_TRUE(listed.contains(std::string(folder) + "/" + entry.path().filename().string()))
                << entry.path();
}

// A small BMP file with a 40-byte header: `palette` holds its 4-byte entries
// and `pixels` its stored rows or its RLE stream.
struct SmallBmp {
    // The defaults make a valid file of one 24-bit pixel. Tests name just the fields they change,
    // and must name them in this order, as designated initialisers require.
    std::int32_t width = 1;
    // A negative height means that the rows are stored from the top down; a positive one, from the
    // bottom up.
    std::int32_t height = 1;
    std::uint16_t depth = 24;
    // As the BMP format numbers them: 0 is none, 1 RLE8, 2 RLE4 and 3 bit fields.
    std::uint32_t compression = 0;
    // Written right after the headers, whatever it holds; WithMasks puts the bit-field masks here.
    std::vector<std::uint8_t> palette = {};
    // Blue, green and red of one pixel, and the byte that pads its row to four.
    std::vector<std::uint8_t> pixels = {0x10, 0x20, 0x30, 0};

    std::vector<std::uint8_t> Bytes() const
    {
        // The 54 bytes are the file header's 14 and the info header's 40. Fields that are not set
        // below stay 0.
        std::vector<std::uint8_t> bytes(54 + palette.size() + pixels.size());
        bytes[0] = 'B';
        bytes[1] = 'M';
        // The pixel data starts right after the palette: at byte 54 without one, at 62 with the
        // two entries of kTwoColours.
        const auto offset = static_cast<std::uint32_t>(54 + palette.size());
        PutLittleEndian32(bytes, 2, offset + static_cast<std::uint32_t>(pixels.size()));
        PutLittleEndian32(bytes, 10, offset);
        PutLittleEndian32(bytes, 14, 40);
        PutLittleEndian32(bytes, 18, static_cast<std::uint32_t>(width));
        // The cast keeps the bit pattern, so -2 is stored as 0xFFFFFFFE and read back as -2.
        PutLittleEndian32(bytes, 22, static_cast<std::uint32_t>(height));
        // The number of colour planes, which is 1 in a BMP file.
        bytes[26] = 1;
        bytes[28] = static_cast<std::uint8_t>(depth);
        bytes[29] = static_cast<std::uint8_t>(depth >> 8);
        PutLittleEndian32(bytes, 30, compression);
        // The number of palette entries, 4 bytes each. A 0 here stands for the full palette of the
        // depth, so an 8-bit file without a palette claims 256 colours it has no room for.
        PutLittleEndian32(bytes, 46, static_cast<std::uint32_t>(palette.size() / 4));
        // The inner copy returns the place after the palette, which is where the pixels begin.
        std::copy(pixels.begin(), pixels.end(), std::copy(palette.begin(), palette.end(), bytes.begin() + 54));
        return bytes;
    }
};

// Overwrites the four bytes from `at` on, lowest byte first. It works on a copy, so one good file
// can serve many cases; `at` + 4 must not pass the end.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    PutLittleEndian32(bytes, at, value);
    return bytes;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size)
{
    // Cuts when `size` is smaller than the file and fills up with zeros when it is larger. The
    // case "cut in the masks" has 58 bytes before and 60 after, so it ends 6 bytes into the 12
    // that the masks take.
    bytes.resize(size);
    return bytes;
}

// A 1 x 1 bit-field file of `depth` bits with the red, green and blue masks
// given, in the order the file stores them.
std::vector<std::uint8_t> WithMasks(std::uint16_t depth, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // With a 40-byte header the three masks follow at byte 54, just where Bytes() writes the
    // palette, so they are passed as one. The default four pixel bytes are enough for a single
    // pixel of 16 or 32 bits.
    std::vector<std::uint8_t> masks(12);
    PutLittleEndian32(masks, 0, red);
    PutLittleEndian32(masks, 4, green);
    PutLittleEndian32(masks, 8, blue);
    return SmallBmp{.depth = depth, .compression = 3, .palette = masks}.Bytes();
}

// Two entries: index 0 is blue-green-red 1 2 3, index 1 is 4 5 6.
const std::vector<std::uint8_t> kTwoColours = {1, 2, 3, 0, 4, 5, 6, 0};

struct Malformed {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;  // "@" is the quoted file name
};

// Gives files that each have one fault, with the sentence it must be refused with. A case must be
// sound in what the reader checks earlier, or another sentence would come first.
std::vector<Malformed> MalformedFiles()
{
    // Has 58 bytes: 54 of headers and 4 of pixel data. The cuts and offsets below are counted from
    // this.
    const std::vector<std::uint8_t> good = SmallBmp{}.Bytes();
    // In an RLE8 stream a pair is a count and an index. After a 0, the second byte means: 0 ends
    // the row, 1 ends the picture, 2 is a jump whose next two bytes give the way right and up, and
    // 3 or more is the length of a literal, padded to an even number of bytes.
    const SmallBmp rle8{.width = 4, .height = 2, .depth = 8, .compression = 1, .palette = kTwoColours};
    const auto withStream = [&](std::vector<std::uint8_t> stream) {
        SmallBmp file = rle8;
        file.pixels = std::move(stream);
        return file.Bytes();
    };
    // Some limits are met narrowly. 16385 x 16384 is 268451840 pixels, one row of 16384 over the
    // limit, and its negative height is reported as positive. Data starting at byte 58 begins just
    // where the file ends. A cut to 56 leaves 2 of the 3 colour bytes; losing only the padding
    // would be accepted. Three colours need 12 bytes where 8 lie before the pixel data. Among the
    // streams, {5, 0} runs 5 pixels into a row of 4, and the jump {0, 2, 0, 2} goes 2 rows up from
    // the bottom one of 2.
    return {
        {"empty file", {}, "@ is empty."},
        {"other signature", Patched(good, 0, 0x474E5089), "@ is not a BMP file: it does not begin with \"BM\"."},
        {"cut in the file header", Cut(good, 16), "@ is truncated: it ends inside its headers."},
        {"cut in the info header", Cut(good, 40), "@ is truncated: it ends inside its headers."},
        {"cut in the masks", Cut(SmallBmp{.depth = 16, .compression = 3}.Bytes(), 60),
         "@ is truncated: it ends inside its headers."},
        {"header size", Patched(good, 14, 20), "@ has a header of 20 bytes, which is not a supported BMP header size."},
        {"depth", SmallBmp{.depth = 3}.Bytes(), "@ has 3 bits per pixel, which is not supported."},
        {"unknown compression", SmallBmp{.compression = 9}.Bytes(),
         "@ uses compression type 9, which is not supported."},
        {"RLE8 at 24 bits", SmallBmp{.compression = 1}.Bytes(),
         "@ uses RLE8 compression with 24 bits per pixel, which is not supported."},
        {"bitfields at 8 bits", SmallBmp{.depth = 8, .compression = 3, .palette = kTwoColours}.Bytes(),
         "@ uses bitfields with 8 bits per pixel, which is not supported."},
        {"zero width", SmallBmp{.width = 0}.Bytes(), "@ has a width of 0 pixels; a picture is at least 1 pixel wide."},
        {"negative width", SmallBmp{.width = -3}.Bytes(),
         "@ has a width of -3 pixels; a picture is at least 1 pixel wide."},
        {"zero height", SmallBmp{.height = 0}.Bytes(), "@ has a height of 0 pixels; a picture has at least 1 row."},
        {"side too long", SmallBmp{.width = 65536}.Bytes(),
         "@ is 65536 x 1 pixels, more than the 65535 a side and 268435456 in all that can be read."},
        {"too many pixels", SmallBmp{.width = 16385, .height = -16384}.Bytes(),
         "@ is 16385 x 16384 pixels, more than the 65535 a side and 268435456 in all that can be read."},
        {"pixels inside the headers", Patched(good, 10, 50), "The pixel data of @ starts at byte 50, inside its headers."},
        {"pixels past the end", Patched(good, 10, 58),
         "The pixel data of @ starts at byte 58, past the end of the file of 58 bytes."},
        {"rows cut short", Cut(good, 56), "@ is truncated: its pixel data ends before the last row."},
        {"palette too long", Patched(SmallBmp{.depth = 8, .palette = kTwoColours}.Bytes(), 46, 3),
         "The palette of @ (3 colours) does not fit between its headers and its pixel data."},
        {"no room for the palette", SmallBmp{.depth = 8}.Bytes(),
         "@ has no room for its palette: its pixel data starts at byte 54, right after its headers."},
        {"16-bit mask above bit 15", WithMasks(16, 0xF800, 0x07E0, 0x1F0000),
         "@ has a blue bit-field mask of 0x001F0000, which reaches past the 16 bits of its pixels."},
        {"16-bit mask across bit 15", WithMasks(16, 0x1F800, 0x07E0, 0x001F),
         "@ has a red bit-field mask of 0x0001F800, which reaches past the 16 bits of its pixels."},
        {"16-bit masks all zero", WithMasks(16, 0, 0, 0),
         "@ has bit-field masks that are all zero, so its pixels hold no colour."},
        {"32-bit masks all zero", WithMasks(32, 0, 0, 0),
         "@ has bit-field masks that are all zero, so its pixels hold no colour."},
        {"run past the row", withStream({5, 0, 0, 1}), "@ has an RLE run that leaves its row or the picture."},
        {"literal past the row", withStream({0, 5, 0, 1, 0, 1, 0, 0, 0, 1}),
         "@ has an RLE run that leaves its row or the picture."},
        {"jump past the row", withStream({0, 2, 5, 0, 0, 1}), "@ has an RLE run that leaves its row or the picture."},
        {"jump past the top", withStream({0, 2, 0, 2, 0, 1}), "@ has an RLE run that leaves its row or the picture."},
        {"stream ends early", withStream({2, 1, 0, 0}), "@ is truncated: its pixel data ends before the last row."},
        {"stream ends inside the last row", withStream({4, 1, 0, 0, 3, 0}),
         "@ is truncated: its pixel data ends before the last row."},
        {"literal cut short", withStream({0, 4, 1, 0}), "@ is truncated: its pixel data ends before the last row."},
    };
}

TEST(BmpReader, RefusesEachFaultWithItsOwnSentence)
{
    for (const Malformed& file : MalformedFiles()) {
        SCOPED_TRACE(file.name);
        // "small.bmp" is not on the disk: the bytes come from memory and the name is there for the
        // message.
        EXPECT_THROW_MESSAGE(DecodeBmp(file.bytes, "small.bmp"), EInvalidGraphic, WithPath(file.message, "small.bmp"));
    }
}

// The pixels as decimal numbers, blue, green, red, a line for each row from the top down. Stopping
// at 3 bytes a pixel leaves the padding out, so expected texts do not depend on it.
std::string Pixels(const TBitmap& bitmap)
{
    std::ostringstream text;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < 3 * bitmap.Width(); ++x)
            text << (x ? " " : "") << int(bitmap.ScanLine(y)[x]);
        text << "\n";
    }
    return text.str();
}

TEST(BmpReader, IndicesPastThePaletteAreBlack)
{
    // The row holds the indices 1, 7 and 0 and one byte of padding. The palette ends at index 1,
    // so 7 gives 0 0 0 between the colours 4 5 6 and 1 2 3.
    const SmallBmp file{.width = 3, .depth = 8, .palette = kTwoColours, .pixels = {1, 7, 0, 0}};
    EXPECT_EQ(Pixels(DecodeBmp(file.Bytes(), "small.bmp")), "4 5 6 0 0 0 1 2 3\n");
}

TEST(BmpReader, RlePixelsTheStreamSkipsAreBlack)
{
    // Bottom row: a run of one pixel, then the end of the row; top row: a
    // jump right by one, a run of one pixel, then the end of the picture.
    const SmallBmp file{.width = 3, .height = 2, .depth = 8, .compression = 1, .palette = kTwoColours,
                        .pixels = {1, 1, 0, 0, 0, 2, 1, 0, 1, 0, 0, 1}};
    // Index 0 is the colour 1 2 3 and not black, so a reader that filled skipped pixels with the
    // palette's first entry would fail here.
    EXPECT_EQ(Pixels(DecodeBmp(file.Bytes(), "small.bmp")), "0 0 0 1 2 3 0 0 0\n4 5 6 0 0 0 0 0 0\n");
}

// An RLE8 stream of runs of index 1, giving row after row the pixel counts in
// `rows`, then the end of the picture.
std::vector<std::uint8_t> RunRows(const std::vector<int>& rows)
{
    std::vector<std::uint8_t> stream;
    for (int pixels : rows) {
        // A run's count is one byte, so longer rows take several runs: 256 pixels become a run of
        // 255 and one of 1. A row of 0 pixels gets only its end.
        for (; pixels > 0; pixels -= 255)
            stream.insert(stream.end(), {static_cast<std::uint8_t>(std::min(pixels, 255)), 1});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

// An RLE file can claim a huge picture in a few bytes. These cases fix the two bounds on that: a
// picture of up to 65536 pixels is read however little is written, and a larger one needs at least
// a sixteenth of its pixels.
TEST(BmpReader, RefusesLargeRleFilesThatWriteFewOfTheirPixels)
{
    struct Case {
        const char* name;
        SmallBmp file;
        const char* refusal;  // none for a file that is read
    };
    // 64 rows of 256 pixels are 16384, exactly a sixteenth of 512 x 512 = 262144. Taking one pixel
    // off the last row gives the 16383 of the refusal.
    const std::vector<int> sixteenth(64, 256);
    std::vector<int> lessThanSixteenth = sixteenth;
    --lessThanSixteenth.back();
    const auto rle8 = [](std::int32_t width, std::int32_t height, std::vector<std::uint8_t> stream) {
        return SmallBmp{.width = width, .height = height, .depth = 8, .compression = 1, .palette = kTwoColours,
                        .pixels = std::move(stream)};
    };
    // The first two claim 268431360 and 268435456 pixels, both within the reader's limit of
    // 268435456, so that it is the sparseness that refuses them and not the size. The second
    // writes 6 rows of 64 x 255 = 16320 pixels, 97920 in all. The first two must keep their
    // places, as the size checks at the end go by index.
    const Case cases[] = {
        {"64 bytes claiming 65535 x 4096",
         {.width = 65535, .height = 4096, .depth = 4, .compression = 2, .palette = kTwoColours, .pixels = {0, 1}},
         "@ is too sparse to read: its RLE data writes 0 of the 65535 x 4096 pixels it claims, fewer than one in 16."},
        {"1 KB claiming 16384 x 16384", rle8(16384, 16384, RunRows(std::vector<int>(6, 64 * 255))),
         "@ is too sparse to read: its RLE data writes 97920 of the 16384 x 16384 pixels it claims, fewer than one "
         "in 16."},
        {"one pixel in sixteen written", rle8(512, 512, RunRows(sixteenth)), nullptr},
        {"one pixel fewer", rle8(512, 512, RunRows(lessThanSixteenth)),
         "@ is too sparse to read: its RLE data writes 16383 of the 512 x 512 pixels it claims, fewer than one in 16."},
        {"65536 pixels, none written", rle8(256, 256, {0, 1}), nullptr},
        {"65792 pixels, none written", rle8(257, 256, {0, 1}),
         "@ is too sparse to read: its RLE data writes 0 of the 257 x 256 pixels it claims, fewer than one in 16."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.file.Bytes();
        if (c.refusal)
            EXPECT_THROW_MESSAGE(DecodeBmp(bytes, "sparse.bmp"), EInvalidGraphic, WithPath(c.refusal, "sparse.bmp"));
        else
            EXPECT_EQ(DecodeBmp(bytes, "sparse.bmp").Width(), c.file.width);
    }
    // Keeps the sizes in the cases' names true. The first is 54 + 8 + 2 = 64 bytes; the second has
    // 6 rows of 64 runs and a row end, 130 bytes each, which with the final code, headers and
    // palette makes 844.
    EXPECT_EQ(cases[0].file.Bytes().size(), 64u);
    EXPECT_LE(cases[1].file.Bytes().size(), 1024u);
}

// The counterpart of the truncated files above: here every pixel is present and only the end code
// or the last padding is missing, so the file has to be read.
TEST(BmpReader, ReadsCompletePicturesThatLackOnlyTheirEnd)
{
    struct Case {
        const char* name;
        SmallBmp file;
        std::vector<std::uint8_t> bytes;  // the bitmap's rows from the top, padding included
    };
    // The expected bytes start with the top row, while these files store the bottom row first, so
    // the 2 x 2 cases come out with their rows exchanged. In the 4-bit stream {0, 3, 0x01, 0x00}
    // is a literal of three pixels, a half byte each, high half first: indices 0, 1, 0. Their 9
    // bytes are padded to 12 in the bitmap.
    const Case cases[] = {
        {"8-bit RLE without its end-of-bitmap code",
         {.width = 2, .height = 2, .depth = 8, .compression = 1, .palette = kTwoColours, .pixels = {2, 1, 0, 0, 2, 0}},
         {1, 2, 3, 1, 2, 3, 0, 0, 4, 5, 6, 4, 5, 6, 0, 0}},
        {"4-bit RLE without its end-of-bitmap code",
         {.width = 3, .depth = 4, .compression = 2, .palette = kTwoColours, .pixels = {0, 3, 0x01, 0x00}},
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0}},
        {"24-bit 1 x 1 without its row's padding", {.pixels = {16, 32, 48}}, {16, 32, 48, 0}},
        {"24-bit 2 x 2 without the last row's padding",
         {.width = 2, .height = 2, .pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12}},
         {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}},
        {"8-bit 1 x 1 without its row's padding", {.depth = 8, .palette = kTwoColours, .pixels = {1}},
         {4, 5, 6, 0}},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.Write("complete.bmp", c.file.Bytes());
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        EXPECT_EQ(BitmapBytes(bitmap), c.bytes);
        // The same bytes once more from memory, so that reading from a file and from memory cannot
        // drift apart.
        EXPECT_EQ(BitmapBytes(DecodeBmp(c.file.Bytes(), "complete.bmp")), c.bytes);
    }
}

TEST(BmpReader, Reads24BitRowsInEitherOrderFromAFile)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // The same stored rows under both signs: with 2 the first stored row is the bottom one, with
    // -2 the top one, so the expected lines change places.
    for (const int height : {2, -2}) {
        SCOPED_TRACE(height);
        const auto path = folder.Write("rows.bmp", SmallBmp{.width = 2, .height = height, .pixels = rows}.Bytes());
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        EXPECT_EQ(Pixels(bitmap), height > 0 ? "7 8 9 10 11 12\n1 2 3 4 5 6\n" : "1 2 3 4 5 6\n7 8 9 10 11 12\n");
    }
}

TEST(BmpReader, FileWithTooFewRowsIsRefusedAndTheBitmapKept)
{
    TemporaryFolder folder;
    // One full row at both depths: 3 bytes and 1 of padding at 24 bits, 4 bytes at 32. The file
    // claims two rows, so exactly the second is missing.
    const std::vector<std::uint8_t> oneRow = {1, 2, 3, 0};
    for (const std::uint16_t depth : {24, 32}) {
        SCOPED_TRACE(depth);
        const auto path = folder.Write("short.bmp", SmallBmp{.height = 2, .depth = depth, .pixels = oneRow}.Bytes());
        TBitmap bitmap;
        // A size unlike the file's 1 x 2, so that a bitmap touched before the refusal would show
        // it.
        bitmap.SetSize(5, 4);
        int changes = 0;
        // Set after SetSize, so that the count covers the load alone. A refused load must not
        // announce a change.
        bitmap.OnChange = [&] { ++changes; };
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(path.string()), EInvalidGraphic,
                             WithPath("@ is truncated: its pixel data ends before the last row.", path));
        EXPECT_EQ(bitmap.Width(), 5);
        EXPECT_EQ(bitmap.Height(), 4);
        EXPECT_EQ(changes, 0);
    }
}

TEST(BmpReader, EmptyFileIsCalledEmpty)
{
    TemporaryFolder folder;
    // A file of no bytes at all, which must be refused as empty and not as truncated.
    const auto path = folder.Write("empty.bmp", {});
    TBitmap bitmap;
    EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(path.string()), EInvalidGraphic, WithPath("@ is empty.", path));
}

TEST(BmpReader, LoadReplacesTheBitmapAndTellsOnce)
{
    TemporaryFolder folder;
    const auto path = folder.Write("one.bmp", SmallBmp{}.Bytes());
    TBitmap bitmap;
    bitmap.SetSize(5, 4);
    int changes = 0;
    // Counted from here, after SetSize, so the 1 expected below is the load's own.
    bitmap.OnChange = [&] { ++changes; };
    bitmap.LoadFromFile(path.string());
    // The default pixel 0x10, 0x20, 0x30 in decimal; a single line also shows that nothing of the
    // 5 x 4 bitmap is left.
    EXPECT_EQ(Pixels(bitmap), "16 32 48\n");
    EXPECT_EQ(changes, 1);
}

TEST(BmpReader, FileThatCannotBeReadGivesThePathAndTheReason)
{
    TemporaryFolder folder;
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const auto missing = folder.Path() / "missing.bmp";
    // A path that cannot be read as a file raises EFOpenError, where bad contents raise
    // EInvalidGraphic. The reason is taken from std::strerror and not spelt out, since its wording
    // is the system's.
    for (const Case& c : {Case{missing, "Cannot open " + InQuotes(missing) + ": " + std::strerror(ENOENT) + "."},
                          Case{folder.Path(), WithPath("@ is a folder, not a picture file.", folder.Path())}}) {
        SCOPED_TRACE(c.path);
        TBitmap bitmap;
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(c.path.string()), EFOpenError, c.message);
    }
}

} // namespace
