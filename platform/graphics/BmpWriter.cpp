#include "BmpWriter.h"

#include "PosixFile.h"
#include "Warnings.h"

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kHeadersBytes = 14 + 40;
// 96 dots per inch.
constexpr std::uint32_t kPixelsPerMetre = 3780;

void Put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER of a bottom-up 24-bit picture.
std::array<std::uint8_t, kHeadersBytes> Headers(int width, int height, std::uint32_t imageBytes)
{
    std::array<std::uint8_t, kHeadersBytes> headers{};
    std::uint8_t* h = headers.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, kHeadersBytes + imageBytes);   // bfSize
    Put32(h + 10, kHeadersBytes);               // bfOffBits
    Put32(h + 14, 40);                          // biSize
    Put32(h + 18, static_cast<std::uint32_t>(width));
    Put32(h + 22, static_cast<std::uint32_t>(height));
    Put16(h + 26, 1);                           // biPlanes
    Put16(h + 28, 24);                          // biBitCount
    Put32(h + 34, imageBytes);                  // biSizeImage; biCompression stays BI_RGB
    Put32(h + 38, kPixelsPerMetre);             // biXPelsPerMeter
    Put32(h + 42, kPixelsPerMetre);             // biYPelsPerMeter
    return headers;
}

[[noreturn]] void SaveFailed(const String& fileName, int errorNumber)
{
    throw EFCreateError("Cannot save " + Quoted(fileName) + ": " + SystemReason(errorNumber) + ".");
}

// A new file beside the target, removed again unless it was renamed over the
// target: a failed save leaves neither a partial file nor a changed old one.
class TemporaryFile {
public:
    explicit TemporaryFile(const String& target) : target_(target)
    {
        const std::string& path = target.str();
        folder_ = path.substr(0, path.rfind('/') + 1);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
            path_ = folder_ + ".bitmap-" + std::to_string(random()) + ".tmp";
            // 0666 so that the saved file gets the permissions the umask gives
            // any new file.
            file_ = PosixFile(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!file_.IsOpen() && errno != EEXIST)
                SaveFailed(target_, errno);
        }
        if (!file_.IsOpen())
            SaveFailed(target_, EEXIST);
    }

    ~TemporaryFile()
    {
        if (!renamed_)
            ::unlink(path_.c_str());
    }

    void Write(std::span<iovec> buffers, std::uint64_t bytes)
    {
        const std::int64_t written = TransferAll(buffers, [&](iovec* some, int count, std::int64_t) {
            return ::writev(file_.Descriptor(), some, count);
        });
        if (written < 0)
            SaveFailed(target_, errno);
        if (static_cast<std::uint64_t>(written) != bytes)
            SaveFailed(target_, EIO);
    }

    // The bytes reach the disk before the name does, and the name before the
    // save counts as done, so a power cut leaves the old file or the whole
    // new one. Once renamed, the new file has replaced the old one: a folder
    // that cannot be flushed then is a risk to warn of, not a failed save.
    void RenameOverTarget()
    {
        if (::fsync(file_.Descriptor()) != 0)
            SaveFailed(target_, errno);
        if (!file_.Close())
            SaveFailed(target_, errno);
        if (::rename(path_.c_str(), target_.c_str()) != 0)
            SaveFailed(target_, errno);
        renamed_ = true;
        FlushFolder();
    }

private:
    void FlushFolder() const
    {
        const PosixFile folder(::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // EINVAL: a file system that cannot flush a folder, where there is
        // nothing more to wait for.
        if (!folder.IsOpen() || (::fsync(folder.Descriptor()) != 0 && errno != EINVAL))
            Warn(Quoted(target_) + " is saved, but it may not survive a power cut: the folder that holds it cannot "
                 "be flushed to the disk (" + SystemReason(errno) + ").");
    }

    const String& target_;
    std::string folder_;
    std::string path_;
    PosixFile file_;
    bool renamed_ = false;
};

} // namespace

void WriteBmpFile(const TBitmap& bitmap, const String& fileName)
{
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const std::int64_t rowBytes = bitmap.RowBytes();
    if (width == 0 || height == 0)
        throw EInvalidGraphicOperation("Cannot save " + Quoted(fileName) + ": the bitmap is empty, and a BMP file "
                                       "holds at least one pixel.");
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height);
    if (imageBytes > std::numeric_limits<std::uint32_t>::max() - kHeadersBytes)
        throw EInvalidGraphicOperation("Cannot save " + Quoted(fileName) + ": a bitmap of " + std::to_string(width)
                                       + " x " + std::to_string(height) + " pixels is too large for a BMP file.");

    const auto headers = Headers(width, height, static_cast<std::uint32_t>(imageBytes));
    // Rows go bottom row first, their pixels straight from the bitmap; the
    // padding is written as zeros whatever the bitmap holds there.
    static constexpr std::uint8_t zeros[3] = {};
    const std::size_t pixelBytes = 3 * static_cast<std::size_t>(width);
    const std::size_t padding = static_cast<std::size_t>(rowBytes) - pixelBytes;
    std::vector<iovec> buffers;
    buffers.reserve(1 + 2 * static_cast<std::size_t>(height));
    buffers.push_back({const_cast<std::uint8_t*>(headers.data()), headers.size()});
    for (int y = height - 1; y >= 0; --y) {
        buffers.push_back({const_cast<std::uint8_t*>(bitmap.ScanLine(y)), pixelBytes});
        if (padding)
            buffers.push_back({const_cast<std::uint8_t*>(zeros), padding});
    }

    TemporaryFile file(fileName);
    file.Write(buffers, kHeadersBytes + imageBytes);
    file.RenameOverTarget();
}
