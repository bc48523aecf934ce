/*
 * Saves small patterned bitmaps into a fresh temporary folder per test and checks what reaches the
 * disk: the header fields, the row layout, the pixels read back, the file mode and the folder's
 * contents. Failure tests compare the whole exception message, then look at the folder again,
 * because a failed save must leave it as it was. Expected sizes are 54 header bytes plus height
 * times the row length rounded up to a multiple of 4. The umask, the file size limit and the
 * SIGXFSZ handler belong to the whole process, so code that changes them puts them back.
 */
#include <ExpectThrowMessage.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Starts at the highest offset, so the byte at "at" ends up lowest: 4E 00 00 00 gives 78. There is
// no bounds check, so the caller makes sure that at + size fits, and a size above 4 would shift
// high bytes out.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

std::string SaveFailure(const fs::path& path, int errorNumber)
{
    return "Cannot save \"" + path.string() + "\": " + std::strerror(errorNumber) + ".";
}

TEST(BmpWriter, Writes24BitRowsBottomUpWithZeroPadding)
{
    TemporaryFolder folder;
    const TBitmap bitmap = PatternedBitmap(2, 3);  // rows of 6 pixel bytes and 2 of padding
    const fs::path path = folder.Path() / "out.bmp";
    bitmap.SaveToFile(path.string());
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    // Fatal on a mismatch, because the reads below index into the bytes unchecked.
    ASSERT_EQ(bytes.size(), 54u + 3 * 8);

    struct Field {
        const char* name;
        std::size_t at;
        int size;
        std::uint32_t value;
    };
    // The shift binds tighter than the "or", so the signature is 0x4D42, which puts 'B' first in
    // the file.
    for (const Field& field : {Field{"signature", 0, 2, 'B' | 'M' << 8}, Field{"file size", 2, 4, 78},
                               Field{"reserved", 6, 4, 0}, Field{"pixel offset", 10, 4, 54},
                               Field{"header size", 14, 4, 40}, Field{"width", 18, 4, 2}, Field{"height", 22, 4, 3},
                               Field{"planes", 26, 2, 1}, Field{"bits per pixel", 28, 2, 24},
                               Field{"compression", 30, 4, 0}, Field{"image size", 34, 4, 24},
                               Field{"x pixels per metre", 38, 4, 3780}, Field{"y pixels per metre", 42, 4, 3780},
                               Field{"colours used", 46, 4, 0}, Field{"colours important", 50, 4, 0}}) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(LittleEndian(bytes, field.at, field.size), field.value);
    }

    for (int stored = 0; stored < 3; ++stored) {
        SCOPED_TRACE(testing::Message() << "stored row " << stored);
        const std::uint8_t* row = bitmap.ScanLine(2 - stored);
        const auto at = bytes.begin() + 54 + 8 * stored;
        EXPECT_TRUE(std::equal(row, row + 6, at));
        EXPECT_EQ(at[6], 0);
        EXPECT_EQ(at[7], 0);
    }
}

TEST(BmpWriter, RoundTripsExactlyThroughOurReaderAndQt)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "round.bmp";
    // Widths 1 to 5 need 1, 2, 3, 0 and 1 padding bytes, so every possible padding occurs. Each
    // pass also overwrites the file of the pass before.
    for (int width = 1; width <= 5; ++width)
        for (int height : {1, 4}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const TBitmap saved = PatternedBitmap(width, height);
            saved.SaveToFile(path.string());

            TBitmap loaded;
            loaded.LoadFromFile(path.string());
            ASSERT_EQ(loaded.Width(), width);
            ASSERT_EQ(loaded.Height(), height);
            // An image that Qt cannot read is null and has width 0, so the assertion below stops
            // the test before any pixel is read.
            const QImage image(QString::fromStdString(path.string()));
            ASSERT_EQ(image.width(), width);
            ASSERT_EQ(image.height(), height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* want = saved.ScanLine(y) + 3 * x;
                    EXPECT_TRUE(std::equal(want, want + 3, loaded.ScanLine(y) + 3 * x)) << x << ", " << y;
                    const QRgb qt = image.pixel(x, y);
                    // Scan lines hold blue, green, red. The extra parentheses keep the commas in
                    // the braces from splitting the macro's arguments.
                    EXPECT_EQ((std::vector<int>{qBlue(qt), qGreen(qt), qRed(qt)}),
                              (std::vector<int>{want[0], want[1], want[2]}))
                        << x << ", " << y;
                }
        }
}

TEST(BmpWriter, ReplacesAFileOfThatNameWithTheUsualPermissions)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    const fs::path path = folder.Write("picture.bmp", old);
    PatternedBitmap(3, 2).SaveToFile(path.string());
    EXPECT_EQ(ReadBytes(path).size(), 54u + 2 * 12);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});

    // The mask can be read by umask only by setting it, so it is zero for a moment and then
    // restored.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // With a mask of 022, for example, the file must have mode 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(BmpWriter, FailureNamesThePathAndTheReasonAndLeavesNothingBehind)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> text = {'t', 'e', 'x', 't'};
    const fs::path plainFile = folder.Write("plain.txt", text);
    fs::create_directory(folder.Path() / "folder.bmp");
    struct Case {
        const char* name;
        fs::path path;
        int errorNumber;
    };
    for (const Case& c : {Case{"folder missing", folder.Path() / "missing" / "out.bmp", ENOENT},
                          Case{"file as a folder", plainFile / "out.bmp", ENOTDIR},
                          Case{"folder of that name", folder.Path() / "folder.bmp", EISDIR}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MESSAGE(PatternedBitmap(2, 2).SaveToFile(c.path.string()), EFCreateError,
                             SaveFailure(c.path, c.errorNumber));
        // Sorted so that the comparison does not depend on the order of the listing.
        std::vector<std::string> names = folder.Names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"folder.bmp", "plain.txt"}));
        EXPECT_TRUE(fs::is_empty(folder.Path() / "folder.bmp"));
        EXPECT_EQ(ReadBytes(plainFile), text);
    }
}

// The system refuses to let this process's files grow past a few bytes for
// as long as the object lives, as a full disk would.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, since by default SIGXFSZ ends the process;
    // ignored, it lets the write fail with EFBIG instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Lowers just the soft limit: a process without privileges may raise that again up to the
        // hard limit, but could not restore a lowered hard limit.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(BmpWriter, FailedWriteKeepsTheOldFile)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    const fs::path path = folder.Write("picture.bmp", old);
    // The bitmap needs 54 + 100 * 300 = 30054 bytes, so the write hits the limit part of the way
    // through. The limit's scope is the block, so the exception lifts it while leaving.
    EXPECT_THROW_MESSAGE(
        {
            const FileSizeLimit limit(1000);
            PatternedBitmap(100, 100).SaveToFile(path.string());
        },
        EFCreateError, SaveFailure(path, EFBIG));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
}

TEST(BmpWriter, EmptyBitmapIsNotSaved)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "empty.bmp";
    EXPECT_THROW_MESSAGE(TBitmap().SaveToFile(path.string()), EInvalidGraphicOperation,
                         "Cannot save \"" + path.string()
                             + "\": the bitmap is empty, and a BMP file holds at least one pixel.");
    // The refusal must not leave even an empty file.
    EXPECT_TRUE(folder.Names().empty());
}

} // namespace
