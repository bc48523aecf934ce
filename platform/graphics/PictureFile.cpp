#include "PictureFile.h"

#include "BmpReader.h"
#include "JpegReader.h"
#include "PictureChecks.h"
#include "PngReader.h"
#include "PosixFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include <unistd.h>

// The kind of a file is told by its first bytes, never by its name: a
// picture renamed or saved with the wrong extension opens all the same.

namespace {

// One kind of picture file that opens: how its first bytes are told, how it
// is read, and how a person and a file dialog name it. A new kind is one row
// here and one reader.
struct PictureFormat {
    const char* name;
    const char* patterns;  // the file dialog's, e.g. "*.jpg *.jpeg"
    bool (*tells)(std::span<const std::uint8_t> head);
    TBitmap (*read)(const PosixFile& file, const String& fileName, ReadingProgress& progress);
    PictureInfo (*readInfo)(const PosixFile& file, const String& fileName, ReadingProgress& progress);
};

// The signatures are unlike each other, so the order is only the dialog's.
constexpr std::array<PictureFormat, 3> kFormats{{
    {"BMP", "*.bmp", HasBmpSignature, ReadBmpFile, ReadBmpInfo},
    {"PNG", "*.png", BeginsLikePng, ReadPngFile, ReadPngInfo},
    {"JPEG", "*.jpg *.jpeg", HasJpegSignature, ReadJpegFile, ReadJpegInfo},
}};

// The formats' names as a list in words: "BMP, PNG and JPEG".
String FormatNames()
{
    String names;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0)
            names += i + 1 == kFormats.size() ? " and " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

const PictureFormat& FormatOf(const PosixFile& file, const String& fileName)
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
    for (const PictureFormat& format : kFormats)
        if (format.tells(first))
            return format;
    throw EInvalidGraphic(Quoted(fileName) + " is not a picture that can be opened: only " + FormatNames()
                          + " files can.");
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
    return FormatOf(file, fileName).read(file, fileName, progress);
}

PictureInfo ReadPictureInfo(const String& fileName)
{
    UnfollowedReading unfollowed;
    return ReadPictureInfo(fileName, unfollowed);
}

PictureInfo ReadPictureInfo(const String& fileName, ReadingProgress& progress)
{
    StopIfAsked(progress, fileName);
    const PosixFile file = OpenForReading(fileName);
    return FormatOf(file, fileName).readInfo(file, fileName, progress);
}

std::vector<String> PictureFileFilters()
{
    String allPatterns;
    std::vector<String> filters;
    for (const PictureFormat& format : kFormats) {
        allPatterns += String(allPatterns.IsEmpty() ? "" : " ") + format.patterns;
        filters.push_back(String(format.name) + " pictures (" + format.patterns + ")");
    }
    filters.insert(filters.begin(), "Pictures (" + allPatterns + ")");
    filters.push_back("All files (*)");
    return filters;
}
