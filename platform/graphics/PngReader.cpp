#include "PngReader.h"

#include "FileStream.h"
#include "PictureChecks.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// The format: https://www.w3.org/TR/png/ ; the library's calls and error
// codes: libspng's spng.h.

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Every chunk but the header, the palette, the pixel data and the end is
// extra: text, profiles, private data. A hostile file must not make the
// reading pass over more of them than this, counted by their declared
// lengths, whether the library keeps them or not.
constexpr std::uint64_t kChunkLimitBytes = std::uint64_t(64) << 20;
constexpr int kChunkCountLimit = 1000;

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The pixels as the library hands them over, one row at a time.
enum class RowFormat { Rgb8 = SPNG_FMT_RGB8, Rgba8 = SPNG_FMT_RGBA8, Rgba16 = SPNG_FMT_RGBA16 };

std::size_t PixelBytes(RowFormat format)
{
    switch (format) {
    case RowFormat::Rgb8: return 3;
    case RowFormat::Rgba8: return 4;
    case RowFormat::Rgba16: return 8;
    }
    return 8;
}

std::uint8_t Over(unsigned colour, unsigned alpha)
{
    return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

std::uint8_t EightBits(std::uint16_t sample)
{
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

void ConvertRgb(const std::uint8_t* rgb, std::uint8_t* bgr)
{
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
}

void ConvertRgba(const std::uint8_t* rgba, std::uint8_t* bgr)
{
    const unsigned alpha = rgba[3];
    bgr[0] = Over(rgba[2], alpha);
    bgr[1] = Over(rgba[1], alpha);
    bgr[2] = Over(rgba[0], alpha);
}

void ConvertRgba16(const std::uint8_t* rgba, std::uint8_t* bgr)
{
    std::array<std::uint16_t, 4> samples;
    std::memcpy(samples.data(), rgba, sizeof samples);
    const unsigned alpha = EightBits(samples[3]);
    bgr[0] = Over(EightBits(samples[2]), alpha);
    bgr[1] = Over(EightBits(samples[1]), alpha);
    bgr[2] = Over(EightBits(samples[0]), alpha);
}

// The columns of a row that one pass of the decoding delivers: all of them,
// or every step-th from first in an interlaced file's pass.
struct Columns {
    std::int64_t first = 0;
    std::int64_t step = 1;
};

// Adam7's seven passes: their first row, row step, first column, column step.
struct Pass {
    std::int64_t firstRow, rowStep;
    Columns columns;
};
constexpr std::array<Pass, 7> kAdam7{{{0, 8, {0, 8}}, {0, 8, {4, 8}}, {4, 8, {0, 4}}, {0, 4, {2, 4}},
                                       {2, 4, {0, 2}}, {0, 2, {1, 2}}, {1, 2, {0, 1}}}};

template <void Convert(const std::uint8_t*, std::uint8_t*)>
void ConvertColumns(const std::uint8_t* decoded, std::uint8_t* row, std::int64_t width, std::size_t pixelBytes,
                    Columns columns)
{
    for (std::int64_t x = columns.first; x < width; x += columns.step)
        Convert(decoded + pixelBytes * x, row + 3 * x);
}

void ConvertRow(RowFormat format, const std::uint8_t* decoded, std::uint8_t* row, std::int64_t width, Columns columns)
{
    const std::size_t pixelBytes = PixelBytes(format);
    switch (format) {
    case RowFormat::Rgb8: ConvertColumns<ConvertRgb>(decoded, row, width, pixelBytes, columns); break;
    case RowFormat::Rgba8: ConvertColumns<ConvertRgba>(decoded, row, width, pixelBytes, columns); break;
    case RowFormat::Rgba16: ConvertColumns<ConvertRgba16>(decoded, row, width, pixelBytes, columns); break;
    }
}

// Gives a bitmap's rows their pages a stretch ahead of the rows the decoding
// has reached, one system call a stretch, which costs less than a fault for
// each page: a file that claims far more rows than it holds still costs only
// the stretch beyond the rows it has.
class PagesAhead {
public:
    PagesAhead(TBitmap& bitmap, HeldBytes& held) : bitmap_(bitmap), held_(held) {}

    void Reach(int row)
    {
        if (row < until_)
            return;
        const std::int64_t rowBytes = bitmap_.RowBytes();
        const int end = static_cast<int>(
            std::min<std::int64_t>(bitmap_.Height(), row + std::max<std::int64_t>(1, kStretchBytes / rowBytes)));
        held_.Take(rowBytes * (end - until_));
        if (rowBytes * bitmap_.Height() >= kStretchBytes) {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const auto first = reinterpret_cast<std::uintptr_t>(bitmap_.ScanLine(until_)) & ~(page - 1);
            const auto last = reinterpret_cast<std::uintptr_t>(bitmap_.ScanLine(end - 1)) + rowBytes;
            // Where the system cannot, each page is faulted in as it is written.
            ::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
        }
        until_ = end;
    }

private:
    static constexpr std::int64_t kStretchBytes = std::int64_t(4) << 20;
    // MADV_POPULATE_WRITE, from Linux 5.14, which older headers lack.
    static constexpr int kPopulateWrite = 23;

    TBitmap& bitmap_;
    HeldBytes& held_;
    int until_ = 0;
};

std::string ColourTypeName(std::uint8_t colourType)
{
    switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return "grey";
    case SPNG_COLOR_TYPE_TRUECOLOR: return "RGB";
    case SPNG_COLOR_TYPE_INDEXED: return "palette";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return "grey and alpha";
    default: return "RGBA";
    }
}

// Follows the chunks as the library reads their bytes, to tell where a
// failure met it (in the pixel data, or after it), and counts the extra
// chunks from their headers as they pass, before their data is read.
class ChunkWatch {
public:
    void Passed(const std::uint8_t* bytes, std::size_t size)
    {
        const std::uint64_t end = at_ + size;
        while (at_ < end) {
            if (at_ == next_) {
                chunk_ = next_;
                next_ = kUnknown;
            }
            const std::uint64_t headerEnd = chunk_ + header_.size();
            if (at_ >= chunk_ && at_ < headerEnd) {
                header_[at_ - chunk_] = *bytes++;
                if (++at_ == headerEnd) {
                    next_ = headerEnd + 4 + Length();
                    CountIfExtra();
                }
                continue;
            }
            std::uint64_t until = end;
            if (at_ < chunk_)
                until = std::min(until, chunk_);
            if (next_ != kUnknown)
                until = std::min(until, next_);
            bytes += until - at_;
            at_ = until;
        }
    }

    bool InPixelData() const { return IsType("IDAT"); }

    // True once the extra chunks passed are more, or longer together, than
    // are read.
    bool OverLimits() const { return extraChunks_ > kChunkCountLimit || extraBytes_ > kChunkLimitBytes; }

private:
    bool IsType(const char (&type)[5]) const { return std::equal(header_.begin() + 4, header_.end(), type); }

    void CountIfExtra()
    {
        if (IsType("IHDR") || IsType("PLTE") || IsType("IDAT") || IsType("IEND"))
            return;
        ++extraChunks_;
        extraBytes_ += Length();
    }

    std::uint64_t Length() const
    {
        return (std::uint64_t(header_[0]) << 24) | (header_[1] << 16) | (header_[2] << 8) | header_[3];
    }

    static constexpr std::uint64_t kUnknown = ~std::uint64_t(0);
    std::uint64_t at_ = 0;
    std::uint64_t chunk_ = kSignature.size();
    std::uint64_t next_ = kUnknown;
    std::array<std::uint8_t, 8> header_{};
    int extraChunks_ = 0;
    std::uint64_t extraBytes_ = 0;
};

struct StreamReading {
    FileStream* stream;
    ChunkWatch watch;
};

int ReadStream(spng_ctx*, void* user, void* into, std::size_t length)
{
    auto& reading = *static_cast<StreamReading*>(user);
    auto* bytes = static_cast<std::uint8_t*>(into);
    if (!reading.stream->Read(bytes, length))
        return reading.stream->Error() || reading.stream->Stopped() ? SPNG_IO_ERROR : SPNG_IO_EOF;
    reading.watch.Passed(bytes, length);
    // The library goes on to the chunk's data only if this read succeeds.
    return reading.watch.OverLimits() ? SPNG_IO_ERROR : 0;
}

// The library's memory, counted for the reading under way on this thread.
// Each block carries its size before it, for the count when it is freed.
thread_local HeldBytes* tCounted = nullptr;
constexpr std::size_t kSizeBytes = alignof(std::max_align_t);

void* Counted(void* block, std::size_t size)
{
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    if (tCounted)
        tCounted->Take(static_cast<std::int64_t>(size));
    return static_cast<std::uint8_t*>(block) + kSizeBytes;
}

std::uint8_t* BlockOf(void* pointer)
{
    return pointer ? static_cast<std::uint8_t*>(pointer) - kSizeBytes : nullptr;
}

// Gives back the count of a block about to be freed or moved; its size.
std::size_t Uncounted(void* pointer)
{
    std::size_t size = 0;
    if (pointer)
        std::memcpy(&size, BlockOf(pointer), sizeof size);
    if (tCounted)
        tCounted->Give(static_cast<std::int64_t>(size));
    return size;
}

spng_alloc CountingAllocator()
{
    spng_alloc alloc{};
    alloc.malloc_fn = [](std::size_t size) { return Counted(std::malloc(kSizeBytes + size), size); };
    alloc.realloc_fn = [](void* pointer, std::size_t size) -> void* {
        const std::size_t before = Uncounted(pointer);
        void* block = std::realloc(BlockOf(pointer), kSizeBytes + size);
        if (block)
            return Counted(block, size);
        // The old block stays as it was.
        if (tCounted)
            tCounted->Take(static_cast<std::int64_t>(before));
        return nullptr;
    };
    alloc.calloc_fn = [](std::size_t count, std::size_t size) -> void* {
        if (count && size > (~std::size_t(0) - kSizeBytes) / count)
            return nullptr;
        return Counted(std::calloc(1, kSizeBytes + count * size), count * size);
    };
    alloc.free_fn = [](void* pointer) {
        Uncounted(pointer);
        std::free(BlockOf(pointer));
    };
    return alloc;
}

// Makes the library's blocks count for `held` while it lives.
class CountedFor {
public:
    explicit CountedFor(HeldBytes& held) : before_(std::exchange(tCounted, &held)) {}
    ~CountedFor() { tCounted = before_; }
    CountedFor(const CountedFor&) = delete;
    CountedFor& operator=(const CountedFor&) = delete;

private:
    HeldBytes* before_;
};

// One decoding by the library, from memory or from a file, with its failures
// turned into our refusals. It lives on one thread.
class PngDecoding {
public:
    PngDecoding(FileStream& stream, const String& fileName, ReadingProgress& progress)
        : fileName_(fileName), progress_(progress), held_(progress), counted_(held_), reading_{&stream, {}}
    {
        held_.Take(stream.BufferBytes());
        spng_alloc alloc = CountingAllocator();
        context_.reset(spng_ctx_new2(&alloc, 0));
        if (!context_)
            RefuseOutOfMemory(fileName_);
        // The library's own count of what it keeps, below ours of what passes.
        spng_set_chunk_limits(context_.get(), kChunkLimitBytes, kChunkLimitBytes);
        Check(spng_set_png_stream(context_.get(), ReadStream, &reading_), ReadingStage::Headers);
    }


    // The header, its size within the limits.
    const spng_ihdr& Header()
    {
        Check(spng_get_ihdr(context_.get(), &header_), ReadingStage::Headers);
        CheckPictureSize(header_.width, header_.height, fileName_);
        return header_;
    }

    TBitmap Decode()
    {
        Header();
        progress_.Sized(std::int64_t{header_.width} * header_.height);
        const RowFormat format = ChooseRowFormat();
        // Every chunk before the pixel data has been read by now.
        Check(spng_decode_image(context_.get(), nullptr, 0, static_cast<int>(format),
                                SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
              ReadingStage::Pixels);
        TBitmap bitmap = TBitmap::WithPagesTakenAsWritten(static_cast<int>(header_.width),
                                                          static_cast<int>(header_.height));
        DecodeRows(format, bitmap);
        // The rows can be complete before the last pixel data chunk's
        // checksum has been read; it is checked all the same. What follows
        // the pixel data cannot change a pixel: a file that ends there, or
        // whose later chunks are damaged, has every pixel checked, and opens.
        const int rest = spng_decode_chunks(context_.get());
        if (rest != SPNG_EOF && rest != SPNG_IO_EOF && reading_.watch.InPixelData())
            Check(rest, ReadingStage::Pixels);
        return bitmap;
    }

private:
    RowFormat ChooseRowFormat()
    {
        if (header_.bit_depth == 16)
            return RowFormat::Rgba16;
        const bool alpha = header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA
                           || header_.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        spng_trns transparency{};
        const int found = spng_get_trns(context_.get(), &transparency);
        if (found != SPNG_ECHUNKAVAIL)
            Check(found, ReadingStage::Headers);
        if (header_.color_type == SPNG_COLOR_TYPE_INDEXED && GuardPalette(found == 0 ? transparency : spng_trns{}))
            return RowFormat::Rgba8;
        return alpha || found == 0 ? RowFormat::Rgba8 : RowFormat::Rgb8;
    }

    // The library shows a pixel whose index lies past the palette's end as
    // black. Those indices are given an opacity that no colour of the
    // palette has, and their own index as red, so that the rows tell them;
    // false when the palette has a colour for every index.
    bool GuardPalette(spng_trns transparency)
    {
        spng_plte palette{};
        Check(spng_get_plte(context_.get(), &palette), ReadingStage::Headers);
        const std::uint32_t indices = 1u << header_.bit_depth;
        if (palette.n_entries >= indices)
            return false;
        std::array<bool, 256> used{};
        for (std::uint32_t i = 0; i < palette.n_entries; ++i)
            used[i < transparency.n_type3_entries ? transparency.type3_alpha[i] : 255] = true;
        // At most 255 colours: an opacity is left over.
        const auto unused = static_cast<std::uint8_t>(std::find(used.rbegin(), used.rend(), false) - used.rbegin());
        beyondPalette_ = {static_cast<std::uint8_t>(255 - unused), palette.n_entries};
        for (std::uint32_t i = 0; i < indices; ++i) {
            if (i >= transparency.n_type3_entries)
                transparency.type3_alpha[i] = 255;
            if (i >= palette.n_entries) {
                palette.entries[i] = {static_cast<std::uint8_t>(i), 0, 0, 0};
                transparency.type3_alpha[i] = beyondPalette_->opacity;
            }
        }
        palette.n_entries = indices;
        transparency.n_type3_entries = indices;
        Check(spng_set_plte(context_.get(), &palette), ReadingStage::Headers);
        Check(spng_set_trns(context_.get(), &transparency), ReadingStage::Headers);
        return true;
    }

    // Refuses a row, decoded as RGBA, that has a pixel past the palette.
    void CheckPaletteIndices(const std::uint8_t* decoded, std::int64_t width, Columns columns) const
    {
        for (std::int64_t x = columns.first; x < width; x += columns.step) {
            const std::uint8_t* pixel = decoded + 4 * x;
            if (pixel[3] == beyondPalette_->opacity)
                throw EInvalidGraphic(Quoted(fileName_) + " is a damaged PNG file: a pixel has colour "
                                      + std::to_string(pixel[0]) + " of a palette of "
                                      + std::to_string(beyondPalette_->colours) + " colours, past its end.");
        }
    }

    std::int64_t RowsInAllPasses() const
    {
        if (header_.interlace_method == SPNG_INTERLACE_NONE)
            return header_.height;
        std::int64_t rows = 0;
        for (const Pass& pass : kAdam7)
            if (header_.width > pass.columns.first && header_.height > pass.firstRow)
                rows += (header_.height - pass.firstRow + pass.rowStep - 1) / pass.rowStep;
        return rows;
    }

    // Rows arrive in the file's order, each converted into the bitmap as it
    // comes: top to bottom, or an interlaced file's passes one after the
    // other, each row holding the pass's columns. A bitmap row's memory is
    // taken a stretch ahead of the first pixels that arrive in it.
    void DecodeRows(RowFormat format, TBitmap& bitmap)
    {
        const bool interlaced = header_.interlace_method != SPNG_INTERLACE_NONE;
        const std::size_t rowBytes = PixelBytes(format) * header_.width;
        std::vector<std::uint8_t> decoded(rowBytes);
        held_.Take(static_cast<std::int64_t>(rowBytes));
        PagesAhead pages(bitmap, held_);
        const std::int64_t inAll = RowsInAllPasses();
        for (std::int64_t done = 0;; ++done) {
            StopIfAsked(progress_, fileName_);
            spng_row_info row{};
            int code = spng_get_row_info(context_.get(), &row);
            if (code == SPNG_EOI)
                return;
            if (code == 0)
                code = spng_decode_row(context_.get(), decoded.data(), rowBytes);
            if (code != 0 && code != SPNG_EOI)
                Check(code, ReadingStage::Pixels);
            pages.Reach(static_cast<int>(row.row_num));
            const Columns columns = interlaced ? kAdam7[static_cast<std::size_t>(row.pass)].columns : Columns{};
            if (beyondPalette_)
                CheckPaletteIndices(decoded.data(), bitmap.Width(), columns);
            ConvertRow(format, decoded.data(), bitmap.ScanLine(static_cast<int>(row.row_num)), bitmap.Width(), columns);
            progress_.Advanced(done + 1, inAll);
            if (code == SPNG_EOI)
                return;
        }
    }

    void Check(int code, ReadingStage stage) const
    {
        switch (code) {
        case 0: return;
        case SPNG_IO_ERROR:
            if (reading_.stream->Stopped())
                RefuseCancelled(fileName_);
            if (reading_.watch.OverLimits())
                RefuseExtraChunks();
            RefuseUnreadable(fileName_, reading_.stream->Error());
        case SPNG_IO_EOF:
        case SPNG_EOF:
            RefuseTruncated(fileName_, stage);
        case SPNG_EMEM: RefuseOutOfMemory(fileName_);
        case SPNG_ESIGNATURE:
            throw EInvalidGraphic(Quoted(fileName_)
                                  + " is a damaged PNG file: its first 8 bytes are not the PNG signature,"
                                    " as happens to a file sent as text.");
        case SPNG_ECHUNK_LIMITS: RefuseExtraChunks();
        default:
            throw EInvalidGraphic(Quoted(fileName_) + " is a damaged PNG file: " + spng_strerror(code) + ".");
        }
    }

    [[noreturn]] void RefuseExtraChunks() const
    {
        throw EInvalidGraphic(Quoted(fileName_) + " has more text or other extra chunks than the "
                              + std::to_string(kChunkCountLimit) + " or the " + std::to_string(kChunkLimitBytes >> 20)
                              + " MB that are read, which is not supported.");
    }

    // The opacity that marks a pixel past the palette, and the palette's
    // size, while the rows are checked for such pixels.
    struct BeyondPalette {
        std::uint8_t opacity;
        std::uint32_t colours;
    };

    const String& fileName_;
    ReadingProgress& progress_;
    HeldBytes held_;
    CountedFor counted_;  // before the context, which frees its blocks first
    StreamReading reading_;
    std::unique_ptr<spng_ctx, ContextFree> context_;
    spng_ihdr header_{};
    std::optional<BeyondPalette> beyondPalette_;
};

String Kind(const spng_ihdr& header)
{
    const char* interlaced = header.interlace_method == SPNG_INTERLACE_NONE ? "" : "interlaced ";
    return interlaced + std::to_string(header.bit_depth) + "-bit " + ColourTypeName(header.color_type) + " PNG";
}

} // namespace

bool BeginsLikePng(std::span<const std::uint8_t> head)
{
    if (head.size() < 4)
        return false;
    int same = 0;
    for (std::size_t i = 0; i < 4; ++i)
        same += head[i] == kSignature[i];
    return same >= 3;
}

TBitmap ReadPngFile(const PosixFile& file, const String& fileName, ReadingProgress& progress)
{
    FileStream stream(file, progress);
    return PngDecoding(stream, fileName, progress).Decode();
}

PictureInfo ReadPngInfo(const PosixFile& file, const String& fileName, ReadingProgress& progress)
{
    FileStream stream(file, progress);
    PngDecoding decoding(stream, fileName, progress);
    const spng_ihdr& header = decoding.Header();
    return {static_cast<int>(header.width), static_cast<int>(header.height), Kind(header)};
}

TBitmap DecodePng(std::span<const std::uint8_t> file, const String& fileName, ReadingProgress& progress)
{
    if (!BeginsLikePng(file))
        throw EInvalidGraphic(Quoted(fileName) + " is not a PNG file: it does not begin with the PNG signature.");
    FileStream stream(file, progress);
    return PngDecoding(stream, fileName, progress).Decode();
}

TBitmap DecodePng(std::span<const std::uint8_t> file, const String& fileName)
{
    UnfollowedReading unfollowed;
    return DecodePng(file, fileName, unfollowed);
}
