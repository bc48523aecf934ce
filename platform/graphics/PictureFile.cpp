#include "PictureFile.h"

#include "BmpReader.h"
#include "JpegReader.h"
#include "PictureChecks.h"
#include "PngReader.h"
#include "PosixFile.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <unistd.h>

// The kind of a file is told by its first bytes, never by its name: a
// picture renamed or saved with the wrong extension opens all the same.

namespace {

enum class Kind { Bmp, Png, Jpeg };

Kind KindOf(const PosixFile& file, const String& fileName)
{
    std::array<std::uint8_t, 8> head{};
    ssize_t read = 0;
    do
        read = ::pread(file.Descriptor(), head.data(), head.size(), 0);
    while (read < 0 && errno == EINTR);
    if (read < 0)
        RefuseUnreadable(fileName, errno);
    const std::span<const std::uint8_t> first(head.data(), static_cast<std::size_t>(read));
    if (first.empty())
        throw EInvalidGraphic(Quoted(fileName) + " is empty.");
    if (BeginsLikePng(first))
        return Kind::Png;
    if (HasJpegSignature(first))
        return Kind::Jpeg;
    if (first.size() >= 2 && first[0] == 'B' && first[1] == 'M')
        return Kind::Bmp;
    throw EInvalidGraphic(Quoted(fileName) + " is not a picture that can be opened: only BMP, PNG and JPEG files can.");
}

} // namespace

TBitmap ReadPictureFile(const String& fileName)
{
    UnfollowedReading unfollowed;
    return ReadPictureFile(fileName, unfollowed);
}

TBitmap ReadPictureFile(const String& fileName, ReadingProgress& progress)
{
    StopIfAsked(progress, fileName);
    const PosixFile file = OpenForReading(fileName);
    switch (KindOf(file, fileName)) {
    case Kind::Png: return ReadPngFile(file, fileName, progress);
    case Kind::Jpeg: return ReadJpegFile(file, fileName, progress);
    case Kind::Bmp: break;
    }
    return ReadBmpFile(file, fileName, progress);
}

PictureInfo ReadPictureInfo(const String& fileName)
{
    const PosixFile file = OpenForReading(fileName);
    switch (KindOf(file, fileName)) {
    case Kind::Png: return ReadPngInfo(file, fileName);
    case Kind::Jpeg: return ReadJpegInfo(file, fileName);
    case Kind::Bmp: break;
    }
    return ReadBmpInfo(file, fileName);
}
