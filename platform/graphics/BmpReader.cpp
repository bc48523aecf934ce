#include "BmpReader.h"

#include "PictureChecks.h"
#include "PosixFile.h"

#include <ParallelRows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// The headers are Microsoft's BITMAPFILEHEADER followed by BITMAPINFOHEADER
// or one of its longer versions (52, 56, 108 and 124 bytes), or by OS/2's
// BITMAPCOREHEADER (12 bytes) or BITMAPINFOHEADER2 (64 bytes, or cut short to
// 16): https://learn.microsoft.com/en-us/windows/win32/gdi/bitmap-header-types

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;
// The colour masks follow a 40-byte header, or sit at the same place inside a
// longer one.
constexpr std::uint64_t kMasksOffset = kFileHeaderBytes + 40;
// The file header and the longest info header; masks end before this too.
constexpr std::uint64_t kHeadBytes = kFileHeaderBytes + 124;

// An RLE picture of more than 65536 pixels is refused, before its bitmap is
// made, when its runs and literal stretches write fewer than one in 16 of the
// pixels its header claims. Jumps and early ends of rows or of the picture
// skip any number of pixels in two bytes, so without this a 64-byte file could
// claim 65535 x 4096 black pixels; pictures up to 65536 pixels (192 KB) cost
// little however sparse, and the suite's files write three quarters or more.
constexpr std::int64_t kSparseCheckedPixels = 65536;
constexpr std::int64_t kLeastWrittenShare = 16;
// Rows read in place between two reports of the progress: enough to keep
// every core busy, few enough for a stop within a fraction of a second.
constexpr std::int64_t kBandBytes = std::int64_t(64) << 20;
// No read asks for more than this: a file read whole is read in pieces of
// this size, and a band's rows in stretches of at most this many bytes.
constexpr std::uint64_t kPieceBytes = std::uint64_t(1) << 20;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
};

enum class Encoding { Plain, Rle8, Rle4 };

// Everything the pixel decoding needs, checked against the file's length.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned depth = 0;
    Encoding encoding = Encoding::Plain;
    // Blue, green, red: the order of the bytes of our pixels.
    std::array<std::uint32_t, 3> masks{};
    std::uint64_t paletteOffset = 0;
    unsigned paletteEntryBytes = 0;
    unsigned paletteEntries = 0;
    std::uint64_t pixelOffset = 0;
    // One stored row of a plain picture, padded to four bytes.
    std::uint64_t rowBytes = 0;
    // How much of the file, from its start, the pixel decoding reads.
    std::uint64_t bytesUsed = 0;
};

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

std::uint32_t Le16(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8;
}

std::uint32_t Le32(const std::uint8_t* bytes)
{
    return Le16(bytes) | Le16(bytes + 2) << 16;
}

std::string Hex32(std::uint32_t value)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

[[noreturn]] void Refuse(const String& message)
{
    throw EInvalidGraphic(message);
}

// OS/2's 2.x headers give two of the compression codes other meanings.
enum class HeaderFamily { Windows, Os2 };

std::string CompressionName(std::uint32_t compression, HeaderFamily family)
{
    const bool os2 = family == HeaderFamily::Os2;
    switch (compression) {
    case kRle8: return "RLE8 compression";
    case kRle4: return "RLE4 compression";
    case kBitfields: return os2 ? "Huffman 1D compression" : "bitfields";
    case kJpeg: return os2 ? "RLE24 compression" : "JPEG compression";
    case kPng: return "PNG compression";
    case kAlphaBitfields: return "alpha bitfields";
    default: return "compression type " + std::to_string(compression);
    }
}

bool IsSupportedHeaderSize(std::uint32_t bytes)
{
    for (std::uint32_t known : {12, 16, 40, 52, 56, 64, 108, 124})
        if (bytes == known)
            return true;
    return false;
}

bool IsSupportedDepth(unsigned depth)
{
    for (unsigned known : {1, 2, 4, 8, 16, 24, 32})
        if (depth == known)
            return true;
    return false;
}

// Masks a file states must give its pixels some colour, from bits they have.
void CheckMasks(const Layout& layout, const String& fileName)
{
    if ((layout.masks[0] | layout.masks[1] | layout.masks[2]) == 0)
        Refuse(Quoted(fileName) + " has bit-field masks that are all zero, so its pixels hold no colour.");
    if (layout.depth != 16)
        return;
    const char* names[] = {"blue", "green", "red"};
    for (int k = 0; k < 3; ++k)
        if (layout.masks[k] > 0xFFFF)
            Refuse(Quoted(fileName) + " has a " + names[k] + " bit-field mask of " + Hex32(layout.masks[k])
                   + ", which reaches past the 16 bits of its pixels.");
}

// What the info header states, read before any of it is checked.
struct InfoHeader {
    std::uint32_t bytes = 0;
    HeaderFamily family = HeaderFamily::Windows;
    std::int64_t width = 0;
    // Negative for a picture stored top row first.
    std::int64_t height = 0;
    unsigned depth = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;

    // OS/2's BITMAPCOREHEADER: 16-bit sides, 3-byte palette entries.
    bool IsCore() const { return bytes == 12; }
};

// The file's signature and the size of its info header, each checked against
// the file's length; gives that size.
std::uint32_t CheckHeaderSize(std::span<const std::uint8_t> head, std::uint64_t fileSize, const String& fileName)
{
    const String file = Quoted(fileName);
    if (fileSize == 0)
        Refuse(file + " is empty.");
    if (!HasBmpSignature(head.first(static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), fileSize)))))
        Refuse(file + " is not a BMP file: it does not begin with \"BM\".");
    if (fileSize < kFileHeaderBytes + 4)
        RefuseTruncatedHeaders(fileName);
    const std::uint32_t headerBytes = Le32(&head[14]);
    if (!IsSupportedHeaderSize(headerBytes))
        Refuse(file + " has a header of " + std::to_string(headerBytes)
               + " bytes, which is not a supported BMP header size.");
    if (fileSize < kFileHeaderBytes + headerBytes)
        RefuseTruncatedHeaders(fileName);
    return headerBytes;
}

InfoHeader ReadInfoHeader(std::span<const std::uint8_t> head, std::uint32_t headerBytes)
{
    InfoHeader info;
    info.bytes = headerBytes;
    info.family = headerBytes == 16 || headerBytes == 64 ? HeaderFamily::Os2 : HeaderFamily::Windows;
    if (info.IsCore()) {
        info.width = Le16(&head[18]);
        info.height = Le16(&head[20]);
        info.depth = Le16(&head[24]);
    } else {
        info.width = static_cast<std::int32_t>(Le32(&head[18]));
        info.height = static_cast<std::int32_t>(Le32(&head[22]));
        info.depth = Le16(&head[28]);
        if (headerBytes >= 40) {
            info.compression = Le32(&head[30]);
            info.colorsUsed = Le32(&head[46]);
        }
    }
    return info;
}

// The compression, checked against the depth: sets the layout's encoding and
// gives how many bytes of masks follow the info header.
unsigned CheckCompression(const InfoHeader& info, Layout& layout, const String& fileName)
{
    const String file = Quoted(fileName);
    const bool os2 = info.family == HeaderFamily::Os2;
    unsigned maskBytes = 0;
    switch (info.compression) {
    case kRgb: break;
    case kRle8: layout.encoding = Encoding::Rle8; break;
    case kRle4: layout.encoding = Encoding::Rle4; break;
    case kBitfields: maskBytes = os2 ? 0 : 12; break;
    case kAlphaBitfields: maskBytes = os2 ? 0 : 16; break;
    default: break;
    }
    const bool knownCompression = info.compression <= kRle4 || maskBytes > 0;
    if (!knownCompression)
        Refuse(file + " uses " + CompressionName(info.compression, info.family) + ", which is not supported.");
    if (!IsSupportedDepth(info.depth))
        Refuse(file + " has " + std::to_string(info.depth) + " bits per pixel, which is not supported.");
    const bool suitsDepth = info.compression == kRgb || (info.compression == kRle8 && info.depth == 8)
                            || (info.compression == kRle4 && info.depth == 4)
                            || (maskBytes > 0 && (info.depth == 16 || info.depth == 32));
    if (!suitsDepth)
        Refuse(file + " uses " + CompressionName(info.compression, info.family) + " with "
               + std::to_string(info.depth) + " bits per pixel, which is not supported.");
    return maskBytes;
}

// The colour masks the file states after its info header, or those its depth
// implies; gives where the headers end.
std::uint64_t ReadMasks(std::span<const std::uint8_t> head, const InfoHeader& info, unsigned maskBytes,
                        std::uint64_t fileSize, Layout& layout, const String& fileName)
{
    std::uint64_t headersEnd = kFileHeaderBytes + info.bytes;
    if (maskBytes > 0) {
        headersEnd = std::max(headersEnd, kMasksOffset + maskBytes);
        if (fileSize < headersEnd)
            RefuseTruncatedHeaders(fileName);
        layout.masks = {Le32(&head[kMasksOffset + 8]), Le32(&head[kMasksOffset + 4]), Le32(&head[kMasksOffset])};
        CheckMasks(layout, fileName);
    } else if (layout.depth == 16) {
        layout.masks = {0x001F, 0x03E0, 0x7C00};
    } else if (layout.depth == 32) {
        layout.masks = {0x0000FF, 0x00FF00, 0xFF0000};
    }
    return headersEnd;
}

// The picture's sides, and the order of its rows.
void CheckSides(const InfoHeader& info, Layout& layout, const String& fileName)
{
    if (info.width < 1)
        Refuse(Quoted(fileName) + " has a width of " + std::to_string(info.width)
               + " pixels; a picture is at least 1 pixel wide.");
    if (info.height == 0)
        Refuse(Quoted(fileName) + " has a height of 0 pixels; a picture has at least 1 row.");
    layout.width = info.width;
    layout.topDown = info.height < 0;
    layout.height = info.height < 0 ? -info.height : info.height;
    // Each side is at most 2^31 here, so the product cannot overflow; after
    // this check every size below stays far inside 64 bits.
    CheckPictureSize(layout.width, layout.height, fileName);
}

// Where the pixel data starts: after the headers, inside the file.
void PlacePixelData(std::span<const std::uint8_t> head, std::uint64_t headersEnd, std::uint64_t fileSize,
                    Layout& layout, const String& fileName)
{
    const String file = Quoted(fileName);
    layout.pixelOffset = Le32(&head[10]);
    if (layout.pixelOffset < headersEnd)
        Refuse("The pixel data of " + file + " starts at byte " + std::to_string(layout.pixelOffset)
               + ", inside its headers.");
    if (layout.pixelOffset >= fileSize)
        Refuse("The pixel data of " + file + " starts at byte " + std::to_string(layout.pixelOffset)
               + ", past the end of the file of " + std::to_string(fileSize) + " bytes.");
}

// A palette lies between the headers and the pixels. A count the file states
// must fit there; the full count a depth implies is cut short where the
// pixels begin, as OS/2 files without a count do.
void PlacePalette(const InfoHeader& info, std::uint64_t headersEnd, Layout& layout, const String& fileName)
{
    const String file = Quoted(fileName);
    layout.paletteOffset = headersEnd;
    layout.paletteEntryBytes = info.IsCore() ? 3 : 4;
    const std::uint64_t room = (layout.pixelOffset - headersEnd) / layout.paletteEntryBytes;
    if (room == 0)
        Refuse(file + " has no room for its palette: its pixel data starts at byte "
               + std::to_string(layout.pixelOffset) + ", right after its headers.");
    if (info.colorsUsed > room)
        Refuse("The palette of " + file + " (" + std::to_string(info.colorsUsed)
               + " colours) does not fit between its headers and its pixel data.");
    const std::uint64_t implied = std::uint64_t(1) << layout.depth;
    const std::uint64_t stated = info.colorsUsed ? info.colorsUsed : implied;
    layout.paletteEntries = static_cast<unsigned>(std::min({stated, implied, room}));
}

// How much of the file the pixels take: every row of a plain picture must be
// there; an RLE stream may end anywhere.
void MeasurePixelData(std::uint64_t fileSize, Layout& layout, const String& fileName)
{
    if (layout.encoding != Encoding::Plain) {
        layout.bytesUsed = fileSize;
        return;
    }
    const std::uint64_t rowBits = static_cast<std::uint64_t>(layout.width) * layout.depth;
    layout.rowBytes = (rowBits + 31) / 32 * 4;
    // The last row's padding holds no pixel, and some writers leave it out.
    const std::uint64_t lastRowBytes = (rowBits + 7) / 8;
    layout.bytesUsed = layout.pixelOffset + layout.rowBytes * static_cast<std::uint64_t>(layout.height - 1)
                       + lastRowBytes;
    if (layout.bytesUsed > fileSize)
        RefuseTruncatedPixels(fileName);
}

// Checks the headers in `head`, the first min(fileSize, kHeadBytes) bytes of
// a file of fileSize bytes, and everything about the file that can be known
// before its pixels are decoded.
Layout ReadLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize, const String& fileName)
{
    assert(head.size() == std::min(fileSize, kHeadBytes));
    const InfoHeader info = ReadInfoHeader(head, CheckHeaderSize(head, fileSize, fileName));
    Layout layout;
    layout.depth = info.depth;
    const unsigned maskBytes = CheckCompression(info, layout, fileName);
    const std::uint64_t headersEnd = ReadMasks(head, info, maskBytes, fileSize, layout, fileName);
    CheckSides(info, layout, fileName);
    PlacePixelData(head, headersEnd, fileSize, layout, fileName);
    if (layout.depth <= 8)
        PlacePalette(info, headersEnd, layout, fileName);
    MeasurePixelData(fileSize, layout, fileName);
    return layout;
}

// Stored rows run from the bottom of the picture up, unless the height was
// negative; our rows run from the top.
int BitmapRow(const Layout& layout, std::int64_t storedRow)
{
    return static_cast<int>(layout.topDown ? storedRow : layout.height - 1 - storedRow);
}

Palette ReadPalette(const Layout& layout, std::span<const std::uint8_t> file)
{
    Palette palette{};
    for (unsigned i = 0; i < layout.paletteEntries; ++i) {
        const std::uint8_t* entry = &file[layout.paletteOffset + std::uint64_t(i) * layout.paletteEntryBytes];
        palette[i] = {entry[0], entry[1], entry[2]};
    }
    return palette;
}

// One colour channel of a 16- or 32-bit pixel, its bits scaled from 0..max to
// 0..255 with rounding to the nearest value. A channel without bits is 0.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask ? static_cast<unsigned>(std::countr_zero(mask)) : 0), max_(mask >> shift_)
    {
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (max_ == 0)
            return 0;
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_;
    unsigned shift_;
    std::uint64_t max_;
};

void ConvertIndexedRow(const std::uint8_t* stored, std::uint8_t* row, std::int64_t width, unsigned depth,
                       const Palette& palette)
{
    const unsigned perByte = 8 / depth;
    const unsigned indexMask = (1u << depth) - 1;
    for (std::int64_t x = 0; x < width; ++x) {
        const unsigned shift = 8 - depth * (static_cast<unsigned>(x % perByte) + 1);
        const auto& colour = palette[(stored[x / perByte] >> shift) & indexMask];
        std::memcpy(row + 3 * x, colour.data(), 3);
    }
}

void ConvertMaskedRow(const std::uint8_t* stored, std::uint8_t* row, std::int64_t width, unsigned depth,
                      const std::array<Channel, 3>& channels)
{
    const unsigned pixelBytes = depth / 8;
    for (std::int64_t x = 0; x < width; ++x) {
        const std::uint8_t* source = stored + pixelBytes * x;
        const std::uint32_t pixel = pixelBytes == 2 ? Le16(source) : Le32(source);
        for (int k = 0; k < 3; ++k)
            row[3 * x + k] = channels[k](pixel);
    }
}

TBitmap DecodePlain(const Layout& layout, std::span<const std::uint8_t> file, const String& fileName,
                    ReadingProgress& progress)
{
    const Palette palette = ReadPalette(layout, file);
    const std::array<Channel, 3> channels{Channel(layout.masks[0]), Channel(layout.masks[1]),
                                          Channel(layout.masks[2])};
    TBitmap bitmap = TBitmap::WithUnsetPixels(static_cast<int>(layout.width), static_cast<int>(layout.height));
    const std::int64_t pixelBytes = 3 * layout.width;
    for (std::int64_t r = 0; r < layout.height; ++r) {
        StopIfAsked(progress, fileName);
        const std::uint8_t* stored = &file[layout.pixelOffset + static_cast<std::uint64_t>(r) * layout.rowBytes];
        std::uint8_t* row = bitmap.ScanLine(BitmapRow(layout, r));
        if (layout.depth == 24)
            std::memcpy(row, stored, static_cast<std::size_t>(pixelBytes));
        else if (layout.depth <= 8)
            ConvertIndexedRow(stored, row, layout.width, layout.depth, palette);
        else
            ConvertMaskedRow(stored, row, layout.width, layout.depth, channels);
        std::fill(row + pixelBytes, row + bitmap.RowBytes(), 0);
        progress.Advanced(r + 1, layout.height);
    }
    return bitmap;
}

enum class StretchKind { Run, Literal };

// Pixels an RLE stream writes: `count` of them from column `x` of stored row
// `row`. A run repeats the one byte at `bytes` (two colours alternating at 4
// bits); a literal stretch gives each pixel's index in turn.
struct RleStretch {
    StretchKind kind;
    std::int64_t row;
    std::int64_t x;
    std::int64_t count;
    const std::uint8_t* bytes;
};

// Walks the RLE stream of runs of one colour, literal stretches, and jumps,
// giving `write` each stretch of pixels, and refuses a stream that leaves its
// row or the picture or ends before the last row is full. Pixels the stream
// never reaches (it may end rows and the picture early, or jump over them)
// are not given.
template <class Write>
void WalkRle(const Layout& layout, std::span<const std::uint8_t> file, const String& fileName, Write write)
{
    const bool fourBit = layout.encoding == Encoding::Rle4;
    const auto leaves = [&] {
        Refuse(Quoted(fileName) + " has an RLE run that leaves its row or the picture.");
    };
    std::uint64_t at = layout.pixelOffset;
    const auto take = [&](std::uint64_t count) {
        if (file.size() - at < count)
            RefuseTruncatedPixels(fileName);
        const std::uint8_t* bytes = &file[at];
        at += count;
        return bytes;
    };
    std::int64_t x = 0;
    std::int64_t r = 0;
    while (r < layout.height) {
        // Every pixel is in place once the last row is full; some writers stop
        // there without the end-of-bitmap code.
        if (file.size() - at < 2 && r == layout.height - 1 && x == layout.width)
            break;
        const std::uint8_t* code = take(2);
        if (code[0] > 0 || code[1] > 2) {
            const StretchKind kind = code[0] > 0 ? StretchKind::Run : StretchKind::Literal;
            const std::int64_t count = kind == StretchKind::Run ? code[0] : code[1];
            if (x + count > layout.width)
                leaves();
            // A literal stretch is padded to a whole number of 16-bit words.
            const std::uint64_t stretchBytes = fourBit ? (count + 1) / 2 : count;
            const std::uint8_t* bytes = kind == StretchKind::Run ? &code[1] : take((stretchBytes + 1) / 2 * 2);
            write(RleStretch{kind, r, x, count, bytes});
            x += count;
        } else if (code[1] == 0) {
            x = 0;
            ++r;
        } else if (code[1] == 1) {
            break;
        } else {
            const std::uint8_t* jump = take(2);
            if (x + jump[0] > layout.width || r + jump[1] >= layout.height)
                leaves();
            x += jump[0];
            r += jump[1];
        }
    }
}

void RefuseIfSparse(const Layout& layout, std::int64_t written, const String& fileName)
{
    const std::int64_t pixels = layout.width * layout.height;
    if (pixels > kSparseCheckedPixels && written * kLeastWrittenShare < pixels)
        Refuse(Quoted(fileName) + " is too sparse to read: its RLE data writes " + std::to_string(written)
               + " of the " + std::to_string(layout.width) + " x " + std::to_string(layout.height)
               + " pixels it claims, fewer than one in " + std::to_string(kLeastWrittenShare) + ".");
}

// Pixels the stream never reaches stay black.
TBitmap DecodeRle(const Layout& layout, std::span<const std::uint8_t> file, const String& fileName)
{
    std::int64_t written = 0;
    WalkRle(layout, file, fileName, [&](const RleStretch& stretch) { written += stretch.count; });
    RefuseIfSparse(layout, written, fileName);

    const Palette palette = ReadPalette(layout, file);
    const bool fourBit = layout.encoding == Encoding::Rle4;
    TBitmap bitmap;
    bitmap.SetSize(static_cast<int>(layout.width), static_cast<int>(layout.height));
    WalkRle(layout, file, fileName, [&](const RleStretch& stretch) {
        std::uint8_t* pixel = bitmap.ScanLine(BitmapRow(layout, stretch.row)) + 3 * stretch.x;
        for (std::int64_t i = 0; i < stretch.count; ++i, pixel += 3) {
            const std::int64_t source = stretch.kind == StretchKind::Run ? (fourBit ? i % 2 : 0) : i;
            const std::uint8_t byte = stretch.bytes[fourBit ? source / 2 : source];
            const unsigned index = fourBit ? (source % 2 ? byte & 0x0F : byte >> 4) : byte;
            std::memcpy(pixel, palette[index].data(), 3);
        }
    });
    return bitmap;
}

// Reads the file's bytes from `offset` on into `buffers`; returns how many
// came, fewer than asked for at the end of the file.
std::uint64_t ReadAt(const PosixFile& file, std::uint64_t offset, std::span<iovec> buffers, const String& fileName)
{
    const std::int64_t read = TransferAll(buffers, [&](iovec* some, int count, std::int64_t done) {
        return ::preadv(file.Descriptor(), some, count, static_cast<off_t>(offset + done));
    });
    if (read < 0)
        RefuseUnreadable(fileName, errno);
    return static_cast<std::uint64_t>(read);
}

// The pages under a stretch of rows, which lie next to each other in the
// bitmap in either order, taken just before the stretch is read into them.
void TakeStretchPages(std::span<const iovec> stretch)
{
    auto* const lowest = static_cast<std::uint8_t*>(std::min(stretch.front().iov_base, stretch.back().iov_base));
    TakePages(lowest, stretch.size() * stretch.front().iov_len);
}

// The common 24-bit picture: its stored rows are already ours, padding and
// all, so they are read from the file straight into the bitmap.
TBitmap ReadRowsInPlace(const PosixFile& file, const Layout& layout, const String& fileName,
                        ReadingProgress& progress)
{
    TBitmap bitmap
        = TBitmap::WithPagesTakenAsWritten(static_cast<int>(layout.width), static_cast<int>(layout.height));
    assert(static_cast<std::uint64_t>(bitmap.RowBytes()) == layout.rowBytes);
    std::vector<iovec> rows(static_cast<std::size_t>(layout.height));
    for (std::int64_t r = 0; r < layout.height; ++r)
        rows[r] = {bitmap.ScanLine(BitmapRow(layout, r)), layout.rowBytes};
    // The rows are read in bands, each followed by the progress. Stretches
    // of a band's stored rows are read across the cores, each from its own
    // place in the file; together they read what one read from the first row
    // on reads. Each stretch's pages are taken as it is read, not all
    // before the first read: the kernel then copies into pages still in the
    // cache, which took a third less time on 192 MB (measured).
    const std::int64_t bandRows = std::max<std::int64_t>(1, (kBandBytes + layout.rowBytes - 1) / layout.rowBytes);
    std::uint64_t read = 0;
    for (std::int64_t band = 0; band < layout.height && read == band * layout.rowBytes; band += bandRows) {
        StopIfAsked(progress, fileName);
        const std::int64_t count = std::min(bandRows, layout.height - band);
        std::atomic<std::uint64_t> readInBand{0};
        const std::int64_t stretchRows = std::max<std::int64_t>(1, kPieceBytes / layout.rowBytes);
        ForEachRowRangeInParallel(count, count * layout.rowBytes, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t first = begin; first < end; first += stretchRows) {
                const std::int64_t last = std::min(end, first + stretchRows);
                const std::span<iovec> stretch(&rows[band + first], static_cast<std::size_t>(last - first));
                TakeStretchPages(stretch);
                const std::uint64_t came
                    = ReadAt(file, layout.pixelOffset + (band + first) * layout.rowBytes, stretch, fileName);
                readInBand += came;
                if (came < static_cast<std::uint64_t>((last - first) * layout.rowBytes))
                    break;
            }
        });
        read += readInBand;
        progress.Advanced(band + count, layout.height);
    }
    if (read < layout.bytesUsed - layout.pixelOffset)
        RefuseTruncatedPixels(fileName);
    // The last row's padding, when the file leaves it out.
    const std::uint64_t lastRowRead = read - layout.rowBytes * static_cast<std::uint64_t>(layout.height - 1);
    std::uint8_t* lastRow = bitmap.ScanLine(BitmapRow(layout, layout.height - 1));
    std::fill(lastRow + lastRowRead, lastRow + layout.rowBytes, 0);
    return bitmap;
}

TBitmap Decode(std::span<const std::uint8_t> file, const String& fileName, ReadingProgress& progress)
{
    const Layout layout = ReadLayout(file.first(std::min<std::uint64_t>(file.size(), kHeadBytes)), file.size(), fileName);
    if (layout.encoding == Encoding::Plain)
        return DecodePlain(layout, file, fileName, progress);
    TBitmap bitmap = DecodeRle(layout, file, fileName);
    progress.Advanced(layout.height, layout.height);
    return bitmap;
}

TBitmap ReadWholeFile(const PosixFile& file, const Layout& layout, const String& fileName, ReadingProgress& progress)
{
    PixelBuffer bytes(layout.bytesUsed);
    // A piece at a time, so that a stop acts between pieces.
    std::uint64_t read = 0;
    for (;;) {
        StopIfAsked(progress, fileName);
        iovec piece{bytes.data() + read, std::min<std::uint64_t>(kPieceBytes, bytes.size() - read)};
        const std::uint64_t came = ReadAt(file, read, {&piece, 1}, fileName);
        read += came;
        if (came < piece.iov_len || read == bytes.size())
            break;
    }
    return Decode({bytes.data(), read}, fileName, progress);
}

// The layout of an open BMP file, from its headers.
Layout ReadFileLayout(const PosixFile& file, const String& fileName)
{
    struct stat status {};
    if (::fstat(file.Descriptor(), &status) != 0)
        RefuseUnreadable(fileName, errno);
    std::array<std::uint8_t, kHeadBytes> head;
    const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), kHeadBytes);
    iovec headBuffer{head.data(), wanted};
    const std::uint64_t headRead = ReadAt(file, 0, {&headBuffer, 1}, fileName);
    // A file that has shrunk since fstat is taken at the length it now has.
    const std::uint64_t fileSize = headRead < wanted ? headRead : static_cast<std::uint64_t>(status.st_size);
    return ReadLayout({head.data(), headRead}, fileSize, fileName);
}

} // namespace

TBitmap DecodeBmp(std::span<const std::uint8_t> file, const String& fileName)
{
    UnfollowedReading unfollowed;
    return Decode(file, fileName, unfollowed);
}

bool HasBmpSignature(std::span<const std::uint8_t> head)
{
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

TBitmap ReadBmpFile(const PosixFile& file, const String& fileName, ReadingProgress& progress)
{
    const Layout layout = ReadFileLayout(file, fileName);
    progress.Sized(layout.width * layout.height);
    const bool plain24 = layout.encoding == Encoding::Plain && layout.depth == 24;
    // The file holds every row it claims, so the bitmap's memory is all
    // taken as it is read; other kinds are read whole first.
    HeldBytes held(progress);
    held.Take(PaddedRowBytes(layout.width) * layout.height
              + (plain24 ? 0 : static_cast<std::int64_t>(layout.bytesUsed)));
    return plain24 ? ReadRowsInPlace(file, layout, fileName, progress)
                   : ReadWholeFile(file, layout, fileName, progress);
}

PictureInfo ReadBmpInfo(const PosixFile& file, const String& fileName, ReadingProgress&)
{
    const Layout layout = ReadFileLayout(file, fileName);
    const char* encoding = layout.encoding == Encoding::Plain ? "" : " RLE";
    return {static_cast<int>(layout.width), static_cast<int>(layout.height),
            std::to_string(layout.depth) + "-bit" + encoding + " BMP"};
}
