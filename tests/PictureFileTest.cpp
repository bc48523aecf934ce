#include <BitmapPixels.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <PictureEncoding.h>
#include <PictureFile.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kPngSuite = PNGSUITE_DIR;

std::vector<std::uint8_t> FirstHalf(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)};
}

// The kind is told by the first bytes, whatever the name says.
TEST(PictureFile, OpensEachKindWhateverItsName)
{
    TemporaryFolder folder;
    // 20 pixels: rows without padding, whose bytes the pattern would fill.
    const TBitmap picture = PatternedBitmap(20, 13);
    const fs::path png = folder.Write("screenshot.bmp", EncodePng(picture));
    const fs::path jpeg = folder.Write("photo.png", EncodeJpeg(picture));
    picture.SaveToFile((folder.Path() / "saved.jpg").string());
    for (const fs::path& path : {png, jpeg, folder.Path() / "saved.jpg"}) {
        SCOPED_TRACE(path.filename());
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        EXPECT_EQ(bitmap.Width(), 20);
        EXPECT_EQ(bitmap.Height(), 13);
    }
    TBitmap fromPng;
    fromPng.LoadFromFile(png.string());
    EXPECT_EQ(BitmapBytes(fromPng), BitmapBytes(picture));
}

TEST(PictureFile, AFileOfNoKnownKindIsRefusedWithTheKindsThatOpen)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    for (const fs::path& path : {folder.Write("notes.png", text),
                                 folder.Write("one byte.bmp", std::vector<std::uint8_t>{'B'})}) {
        SCOPED_TRACE(path.filename());
        EXPECT_THROW_MESSAGE(ReadPictureInfo(path.string()), EInvalidGraphic,
                             InQuotes(path) + " is not a picture that can be opened: only BMP, PNG and JPEG files can.");
        EXPECT_THROW_MESSAGE(TBitmap().LoadFromFile(path.string()), EInvalidGraphic,
                             InQuotes(path) + " is not a picture that can be opened: only BMP, PNG and JPEG files can.");
    }
}

TEST(PictureFile, AnEmptyFileIsCalledEmptyWhateverItsName)
{
    TemporaryFolder folder;
    const fs::path path = folder.Write("empty.jpg", {});
    EXPECT_THROW_MESSAGE(ReadPictureInfo(path.string()), EInvalidGraphic, InQuotes(path) + " is empty.");
    EXPECT_THROW_MESSAGE(TBitmap().LoadFromFile(path.string()), EInvalidGraphic, InQuotes(path) + " is empty.");
}

TEST(PictureFile, InfoGivesTheSizeAsShownAndTheKind)
{
    TemporaryFolder folder;
    const TBitmap picture = PatternedBitmap(30, 20);
    JpegOptions progressive;
    progressive.scans = JpegScans::Progressive;
    JpegOptions grey;
    grey.colours = JpegColours::Grey;
    JpegOptions cmyk;
    cmyk.colours = JpegColours::InvertedCmyk;
    JpegOptions turned;
    turned.app1 = ExifWithOrientation(6);
    picture.SaveToFile((folder.Path() / "picture.bmp").string());
    struct Case {
        fs::path path;
        PictureInfo info;
    };
    std::vector<Case> cases = {
        {folder.Path() / "picture.bmp", {30, 20, "24-bit BMP"}},
        {folder.Write("screenshot.png", EncodePng(picture)), {30, 20, "8-bit RGB PNG"}},
        {folder.Write("photo.jpg", EncodeJpeg(picture)), {30, 20, "JPEG"}},
        {folder.Write("progressive.jpg", EncodeJpeg(picture, progressive)), {30, 20, "progressive JPEG"}},
        {folder.Write("grey.jpg", EncodeJpeg(picture, grey)), {30, 20, "grey JPEG"}},
        {folder.Write("print.jpg", EncodeJpeg(picture, cmyk)), {30, 20, "CMYK JPEG"}},
        {folder.Write("phone.jpg", EncodeJpeg(picture, turned)), {20, 30, "JPEG"}},
    };
    if (fs::is_directory(kPngSuite / "png")) {
        cases.push_back({kPngSuite / "png" / "basi6a16.png", {32, 32, "interlaced 16-bit RGBA PNG"}});
        cases.push_back({kPngSuite / "png" / "basn3p04.png", {32, 32, "4-bit palette PNG"}});
        cases.push_back({kPngSuite / "png" / "basn4a08.png", {32, 32, "8-bit grey and alpha PNG"}});
        cases.push_back({kPngSuite / "png" / "basn0g01.png", {32, 32, "1-bit grey PNG"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename());
        const PictureInfo info = ReadPictureInfo(c.path.string());
        EXPECT_EQ(info.Width, c.info.Width);
        EXPECT_EQ(info.Height, c.info.Height);
        EXPECT_EQ(info.Kind.str(), c.info.Kind.str());
        TBitmap bitmap;
        bitmap.LoadFromFile(c.path.string());
        EXPECT_EQ(bitmap.Width(), c.info.Width);
        EXPECT_EQ(bitmap.Height(), c.info.Height);
    }
}

TEST(PictureFile, ATruncatedFileOfEitherKindIsRefusedAndTheBitmapKept)
{
    TemporaryFolder folder;
    const TBitmap picture = PatternedBitmap(64, 48);
    const std::vector<std::uint8_t> png = EncodePng(picture);
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture);
    for (const fs::path& path : {folder.Write("cut.png", FirstHalf(png)),
                                 folder.Write("cut.jpg", FirstHalf(jpeg))}) {
        SCOPED_TRACE(path.filename());
        TBitmap bitmap;
        bitmap.SetSize(5, 4);
        int changes = 0;
        bitmap.OnChange = [&] { ++changes; };
        EXPECT_THROW_MESSAGE(bitmap.LoadFromFile(path.string()), EInvalidGraphic,
                             InQuotes(path) + " is truncated: its pixel data ends before the last row.");
        EXPECT_EQ(bitmap.Width(), 5);
        EXPECT_EQ(bitmap.Height(), 4);
        EXPECT_EQ(changes, 0);
        // The headers alone are whole, so the size can still be shown.
        EXPECT_EQ(ReadPictureInfo(path.string()).Width, 64);
    }
}

} // namespace
