#include <WindowTesting.h>

#include <BitmapPixels.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include <sys/mman.h>

// This program is linked with --wrap=mmap: the pixel buffers' mappings pass
// through here, and a test can make the next one fail as a full memory would.
namespace {
bool failNextPixelMapping = false;
} // namespace

extern "C" void* __real_mmap(void* address, size_t length, int protection, int flags, int file, off_t offset);

extern "C" void* __wrap_mmap(void* address, size_t length, int protection, int flags, int file, off_t offset)
{
    if (failNextPixelMapping && (flags & MAP_ANONYMOUS)) {
        failNextPixelMapping = false;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return __real_mmap(address, length, protection, flags, file, offset);
}

namespace {

// Large enough for its pixels to be mapped by themselves, not taken from the heap.
constexpr int kWidth = 1024;
constexpr int kHeight = 512;

} // namespace

// The result view's copy shares the opened picture's pixels, and the
// rectangle drawn over it is what first takes memory of the copy's own.
TEST(OpenCommand, OutOfMemoryAtTheRectangleLeavesOpenEnabledAndASecondTryOpens)
{
    TemporaryFolder folder;
    const std::filesystem::path picture = WritePicture(folder, kWidth, kHeight);
    RunWindow([&] {
        TPicture& result = *Form1->Image2->Picture;
        const auto repaint = result.OnChange;
        // The copy (Assign) is the view's first change; the next mapping is the rectangle's.
        bool copied = false;
        result.OnChange = [&] {
            failNextPixelMapping = !std::exchange(copied, true);
            repaint();
        };
        const QString box = ErrorBoxOf([&] { OpenThroughDialog(picture); });
        EXPECT_TRUE(box.startsWith("Out of memory")) << box.toStdString();
        EXPECT_TRUE(Form1->ButtonOpen->Enabled());
        EXPECT_FALSE(Form1->ButtonSave->Enabled());

        result.OnChange = repaint;
        OpenThroughDialog(picture);
        EXPECT_FALSE(Form1->ButtonOpen->Enabled());
        EXPECT_TRUE(Form1->ButtonSave->Enabled());
        EXPECT_EQ(Form1->Image2->Picture->GetBitmap()->Width(), kWidth);
        EXPECT_EQ(PixelAt(*Form1->Image2->Picture->GetBitmap(), 1, 1), kWhite);  // the rectangle's inside
    });
}
