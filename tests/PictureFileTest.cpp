/*
 * Writes small BMP, PNG and JPEG files into a temporary folder and reads them back, checking
 * sizes, kinds, pixels and the exact words of refusals. Damaged files are made by cutting or
 * patching encoded bytes. Two ReadingProgress classes stand between the tests and the readers:
 * they note the steps, bytes held and looks at the stop that a reader reports, and answer when it
 * asks whether to stop. Files from the PNG suite join in only where its folder exists.
 */
#include <BitmapPixels.h>
#include <EditedPictureFiles.h>
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <PictureEncoding.h>
#include <PictureFile.h>
#include <PngReader.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder comes from the build as a macro and may be absent, so the tests look for its png
// folder before adding files from it.
const fs::path kPngSuite = PNGSUITE_DIR;

std::vector<std::uint8_t> FirstHalf(const std::vector<std::uint8_t>& bytes)
{
    // The division rounds down, so 101 bytes give the first 50.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)};
}

// The kind is told by the first bytes, whatever the name says.
TEST(PictureFile, OpensEachKindWhateverItsName)
{
    TemporaryFolder folder;
    // 20 pixels: rows without padding, whose bytes the pattern would fill.
    const TBitmap picture = PatternedBitmap(20, 13);
    // Each name claims another kind than the bytes hold: a PNG named .bmp, a JPEG named .png and,
    // below, a BMP named .jpg.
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
    // The loop compares sizes only, since JPEG does not keep pixels exactly. PNG is lossless, so
    // here the bytes must match in full.
    TBitmap fromPng;
    fromPng.LoadFromFile(png.string());
    EXPECT_EQ(BitmapBytes(fromPng), BitmapBytes(picture));
}

TEST(PictureFile, AFileOfNoKnownKindIsRefusedWithTheKindsThatOpen)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    // The single 'B' is the first half of the BMP signature "BM": a file too short to hold a
    // signature must get the same refusal as plain text.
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
    // An empty file has no first bytes to tell a kind by, and gets a message of its own instead of
    // the one that lists the kinds.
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
    // Orientation 6 is a quarter turn, so the 30 x 20 pixels stored are expected as 20 x 30, both
    // in the info and in the loaded bitmap.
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
        // Loading the same file checks that the size told from the headers is the size the decoded
        // bitmap really gets, turned photos included.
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
        // The handler is set after SetSize, so that only a change made by the failing load would
        // be counted.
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

// What a reading told its progress; it asks the reading to stop once it has
// been told of `stopAfter` steps.
class RecordedReading : public ReadingProgress {
public:
    // The default of -1 never asks for a stop; 0 would ask at the reader's first look, before any
    // step.
    explicit RecordedReading(int stopAfter = -1) : stopAfter_(stopAfter) {}

    void Advanced(std::int64_t done, std::int64_t inAll) override
    {
        // A failed expectation here does not end the reading, so the checks after it still run.
        EXPECT_LE(done, inAll);
        ++steps;
        lastDone = done;
        lastInAll = inAll;
    }
    // With stopAfter 1 this is false until the first Advanced call and true from then on.
    bool StopRequested() const override { return stopAfter_ >= 0 && steps >= stopAfter_; }
    // Keeps the peak, as the amount reported may also fall during a reading.
    void Holding(std::int64_t bytes) override { mostHeld = std::max(mostHeld, bytes); }

    int steps = 0;
    std::int64_t lastDone = 0;
    std::int64_t lastInAll = 0;
    std::int64_t mostHeld = 0;

private:
    int stopAfter_;
};

JpegOptions ScannedAs(JpegScans scans, int quality = 100)
{
    JpegOptions options;
    options.scans = scans;
    options.quality = quality;
    return options;
}

TEST(PictureFile, EveryReaderTellsItsRowsAndStopsWhenAsked)
{
    TemporaryFolder folder;
    const TBitmap picture = PatternedBitmap(64, 48);
    picture.SaveToFile((folder.Path() / "picture.bmp").string());
    std::vector<fs::path> stoppable = {
        folder.Write("screenshot.png", EncodePng(picture)),
        folder.Write("photo.jpg", EncodeJpeg(picture)),
        folder.Write("progressive.jpg", EncodeJpeg(picture, ScannedAs(JpegScans::Progressive))),
    };
    if (fs::is_directory(kPngSuite / "png"))
        stoppable.push_back(kPngSuite / "png" / "basi2c08.png");
    std::vector<fs::path> all = stoppable;
    // The BMP joins the whole readings only; the cancelled ones below go through the stoppable
    // list.
    all.push_back(folder.Path() / "picture.bmp");
    for (const fs::path& path : all) {
        SCOPED_TRACE(path.filename());
        RecordedReading whole;
        const TBitmap bitmap = ReadPictureFile(path.string(), whole);
        EXPECT_GE(whole.steps, 1);
        EXPECT_EQ(whole.lastDone, whole.lastInAll);
        // The finished bitmap is the least a reader must have reported: for the 64 x 48 picture,
        // rows of 192 bytes make 9216.
        EXPECT_GE(whole.mostHeld, bitmap.RowBytes() * bitmap.Height());
    }
    // A progressive file is stopped in its first input pass, before any
    // output row.
    for (const fs::path& path : stoppable) {
        SCOPED_TRACE(path.filename());
        RecordedReading stopped(1);
        EXPECT_THROW_MESSAGE(ReadPictureFile(path.string(), stopped), EAbort,
                             "The reading of " + InQuotes(path) + " was cancelled.");
        // Still one step: the reader did not report further progress once the stop was asked for.
        EXPECT_EQ(stopped.steps, 1);
    }
}

// Counts a reader's looks at the stop, and asks it to stop from the
// `stopAt`-th on (never, when 0).
class CountedChecks : public ReadingProgress {
public:
    explicit CountedChecks(int stopAt = 0) : stopAt_(stopAt) {}

    void Advanced(std::int64_t, std::int64_t) override {}
    // The count goes up before the other condition is tested, so looks are counted even when
    // stopAt is 0; swapping the two would leave them uncounted. With stopAt 3, the first two looks
    // let the reading go on and the third stops it.
    bool StopRequested() const override { return ++checks >= stopAt_ && stopAt_ > 0; }

    // Mutable because StopRequested is const and yet has to count.
    mutable int checks = 0;

private:
    int stopAt_;
};

// Stages that read much of a file before its first row look at the stop
// before every megabyte at least, and a stop asked halfway through acts.
TEST(PictureFile, EveryStageLooksAtTheStopAtLeastOnceAMegabyteAndStopsThere)
{
    TemporaryFolder folder;
    for (const LongStageFile& file : WriteLongStageFiles(folder.Path())) {
        SCOPED_TRACE(file.stage);
        CountedChecks whole;
        EXPECT_EQ(ReadPictureFile(file.path.string(), whole).Width(), file.width);
        // The shift gives whole megabytes, rounded down: a stage of 5.5 megabytes needs at least 5
        // looks.
        EXPECT_GE(static_cast<std::uint64_t>(whole.checks), file.stageBytes >> 20);
        // The uninterrupted reading has to come first, as its count sets the stopping point: after
        // 10 looks, this one stops at the 5th. The count must be at least 2, since half of 1 is 0,
        // which means never.
        CountedChecks halfway(whole.checks / 2);
        EXPECT_THROW_MESSAGE(ReadPictureFile(file.path.string(), halfway), EAbort,
                             "The reading of " + InQuotes(file.path) + " was cancelled.");
        // Equal counts show that the reader stopped at that very look and did not ask again.
        EXPECT_EQ(halfway.checks, whole.checks / 2);
    }
}

// A file's header may claim a huge picture in a few bytes: the reading takes
// memory for the rows as they arrive, so such a file is refused having cost
// little, counted by the reader itself.
TEST(PictureFile, AFileThatHoldsAlmostNothingCostsAlmostNothing)
{
    constexpr std::int64_t kMostBytes = std::int64_t(16) << 20;
    TemporaryFolder folder;
    // The header claims 65535 x 4096 pixels of four 16-bit channels, 8 bytes each, which is
    // 2147450880 bytes once unpacked, while the data is still that of a single pixel.
    const std::vector<std::uint8_t> interlacedRgba16 = WithPngHeader(EncodePng(PatternedBitmap(1, 1)), {65535, 4096, 16, 6, 1});
    const TBitmap small = PatternedBitmap(64, 64);
    for (const fs::path& path :
         {folder.Write("header.png", interlacedRgba16),
          folder.Write("huge.jpg", WithFrameSize(EncodeJpeg(small, ScannedAs(JpegScans::Baseline, 50)), 16384, 16384)),
          folder.Write("huge-progressive.jpg",
                       WithFrameSize(EncodeJpeg(small, ScannedAs(JpegScans::Progressive, 50)), 16384, 16384))}) {
        SCOPED_TRACE(path.filename());
        RecordedReading reading;
        EXPECT_THROW(ReadPictureFile(path.string(), reading), EInvalidGraphic);
        // A reader that reported nothing would pass the upper limit unmeasured, so some memory
        // must have been counted.
        EXPECT_GT(reading.mostHeld, 0);
        EXPECT_LE(reading.mostHeld, kMostBytes);
    }
    EXPECT_LE(interlacedRgba16.size(), 70u);
}

// A file damaged early in its pixel data and cut short meets the same
// failure first, read from memory or from the disk.
TEST(PictureFile, AFileReadFromMemoryOrFromTheDiskGetsOneAnswer)
{
    TemporaryFolder folder;
    std::vector<std::uint8_t> png = EncodePng(PatternedBitmap(64, 48));
    // The PNG signature and header chunk take 8 + 25 = 33 bytes, and the next chunk's length and
    // type 8 more, so this changes the eleventh byte of that chunk's data. XOR with a value other
    // than zero is sure to alter it.
    png[33 + 8 + 10] ^= 0x5A;
    // The cut falls after the damaged byte, so a reader going from the start meets the damage
    // before the missing end.
    png.resize(png.size() * 2 / 3);
    const fs::path path = folder.Write("damaged.png", png);
    std::string fromMemory;
    try {
        // The path is passed along so that a message quoting the file reads the same as the one
        // from the disk.
        DecodePng(png, path.string());
    } catch (const EInvalidGraphic& refusal) {
        fromMemory = refusal.Message().str();
    }
    // Stays empty if DecodePng accepts the file, so a missing refusal is caught here before the
    // text serves as the expected message.
    EXPECT_FALSE(fromMemory.empty());
    EXPECT_THROW_MESSAGE(ReadPictureFile(path.string()), EInvalidGraphic, fromMemory);
}

} // namespace
