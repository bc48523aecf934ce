#include "PngReader.h"

#include "FileStream.h"
#include "PictureChecks.h"

#include <ParallelRows.h>

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The format: https://www.w3.org/TR/png/ ; the library's calls and error
// codes: libspng's spng.h.

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks (text, profiles) are kept in memory by the library; a
// hostile file must not make it hold more than this.
constexpr std::size_t kChunkLimitBytes = std::size_t(64) << 20;

// Where in the file a failure happened, for the words of "truncated".
enum class Stage { Headers, Pixels };

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The pixels as the library hands them over, one row at a time.
enum class RowFormat { Rgb8 = SPNG_FMT_RGB8, Rgba8 = SPNG_FMT_RGBA8, Rgba16 = SPNG_FMT_RGBA16 };

std::uint8_t Over(unsigned colour, unsigned alpha)
{
    return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

std::uint8_t EightBits(std::uint16_t sample)
{
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

void ConvertRgbRow(const std::uint8_t* rgb, std::uint8_t* bgr, std::int64_t width)
{
    for (std::int64_t x = 0; x < width; ++x, rgb += 3, bgr += 3) {
        bgr[0] = rgb[2];
        bgr[1] = rgb[1];
        bgr[2] = rgb[0];
    }
}

void ConvertRgbaRow(const std::uint8_t* rgba, std::uint8_t* bgr, std::int64_t width)
{
    for (std::int64_t x = 0; x < width; ++x, rgba += 4, bgr += 3) {
        const unsigned alpha = rgba[3];
        bgr[0] = Over(rgba[2], alpha);
        bgr[1] = Over(rgba[1], alpha);
        bgr[2] = Over(rgba[0], alpha);
    }
}

void ConvertRgba16Row(const std::uint8_t* rgba, std::uint8_t* bgr, std::int64_t width)
{
    for (std::int64_t x = 0; x < width; ++x, rgba += 8, bgr += 3) {
        std::array<std::uint16_t, 4> samples;
        std::memcpy(samples.data(), rgba, sizeof samples);
        const unsigned alpha = EightBits(samples[3]);
        bgr[0] = Over(EightBits(samples[2]), alpha);
        bgr[1] = Over(EightBits(samples[1]), alpha);
        bgr[2] = Over(EightBits(samples[0]), alpha);
    }
}

void ConvertRow(RowFormat format, const std::uint8_t* decoded, TBitmap& bitmap, int y)
{
    std::uint8_t* row = bitmap.ScanLine(y);
    const std::int64_t width = bitmap.Width();
    switch (format) {
    case RowFormat::Rgb8: ConvertRgbRow(decoded, row, width); break;
    case RowFormat::Rgba8: ConvertRgbaRow(decoded, row, width); break;
    case RowFormat::Rgba16: ConvertRgba16Row(decoded, row, width); break;
    }
    std::fill(row + 3 * width, row + bitmap.RowBytes(), 0);
}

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

int ReadStream(spng_ctx*, void* user, void* into, std::size_t length)
{
    auto& stream = *static_cast<FileStream*>(user);
    if (stream.Read(static_cast<std::uint8_t*>(into), length))
        return 0;
    return stream.Error() ? SPNG_IO_ERROR : SPNG_IO_EOF;
}

// One decoding by the library, from memory or from a file, with its failures
// turned into our refusals.
class PngDecoding {
public:
    explicit PngDecoding(const String& fileName) : fileName_(fileName), context_(spng_ctx_new(0))
    {
        if (!context_)
            RefuseOutOfMemory();
        spng_set_chunk_limits(context_.get(), kChunkLimitBytes, kChunkLimitBytes);
    }

    void From(std::span<const std::uint8_t> file)
    {
        if (!BeginsLikePng(file))
            throw EInvalidGraphic(Quoted(fileName_) + " is not a PNG file: it does not begin with the PNG signature.");
        Check(spng_set_png_buffer(context_.get(), file.data(), file.size()), Stage::Headers);
    }

    void From(FileStream& stream)
    {
        stream_ = &stream;
        Check(spng_set_png_stream(context_.get(), ReadStream, &stream), Stage::Headers);
    }

    // The header, its size within the limits.
    const spng_ihdr& Header()
    {
        Check(spng_get_ihdr(context_.get(), &header_), Stage::Headers);
        CheckPictureSize(header_.width, header_.height, fileName_);
        return header_;
    }

    TBitmap Decode()
    {
        Header();
        const RowFormat format = ChooseRowFormat();
        // Every chunk before the pixel data has been read by now.
        Check(spng_decode_image(context_.get(), nullptr, 0, static_cast<int>(format),
                                SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
              Stage::Pixels);
        std::size_t imageBytes = 0;
        Check(spng_decoded_image_size(context_.get(), static_cast<int>(format), &imageBytes), Stage::Headers);
        const std::size_t rowBytes = imageBytes / header_.height;
        TBitmap bitmap = TBitmap::WithUnsetPixels(static_cast<int>(header_.width), static_cast<int>(header_.height));
        if (header_.interlace_method == SPNG_INTERLACE_NONE)
            DecodeRowByRow(format, rowBytes, bitmap);
        else
            DecodeInterlaced(format, rowBytes, bitmap);
        // The rows can be complete before the last pixel data chunk's
        // checksum has been read; it is checked all the same. A file that
        // ends after its rows has every pixel, and opens.
        const int rest = spng_decode_chunks(context_.get());
        if (rest != SPNG_EOF && rest != SPNG_IO_EOF)
            Check(rest, Stage::Pixels);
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
            Check(found, Stage::Headers);
        return alpha || found == 0 ? RowFormat::Rgba8 : RowFormat::Rgb8;
    }

    // Rows arrive top to bottom, each converted as it comes.
    void DecodeRowByRow(RowFormat format, std::size_t rowBytes, TBitmap& bitmap)
    {
        std::vector<std::uint8_t> decoded(rowBytes);
        for (std::uint32_t y = 0; y < header_.height; ++y) {
            const int code = spng_decode_row(context_.get(), decoded.data(), rowBytes);
            const bool last = y + 1 == header_.height;
            if (code != 0 && !(code == SPNG_EOI && last))
                Check(code == SPNG_EOI ? SPNG_EOF : code, Stage::Pixels);
            ConvertRow(format, decoded.data(), bitmap, static_cast<int>(y));
        }
    }

    // Each of the seven passes fills some pixels of some rows, so the whole
    // picture is decoded before any row is converted.
    void DecodeInterlaced(RowFormat format, std::size_t rowBytes, TBitmap& bitmap)
    {
        PixelBuffer decoded(rowBytes * header_.height);
        for (;;) {
            spng_row_info row{};
            int code = spng_get_row_info(context_.get(), &row);
            if (code == 0)
                code = spng_decode_row(context_.get(), decoded.data() + rowBytes * row.row_num, rowBytes);
            if (code == SPNG_EOI)
                break;
            Check(code, Stage::Pixels);
        }
        // Converted across the cores, since the library is done with the rows.
        ForEachRowRangeInParallel(header_.height, decoded.size(), [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t y = begin; y < end; ++y)
                ConvertRow(format, decoded.data() + rowBytes * y, bitmap, static_cast<int>(y));
        });
    }

    [[noreturn]] void RefuseOutOfMemory() const
    {
        throw EOutOfMemory("There is not enough memory to read " + Quoted(fileName_) + ".");
    }

    void Check(int code, Stage stage) const
    {
        switch (code) {
        case 0: return;
        case SPNG_IO_ERROR: RefuseUnreadable(fileName_, stream_ ? stream_->Error() : 0);
        case SPNG_IO_EOF:
        case SPNG_EOF:
            if (stage == Stage::Headers)
                RefuseTruncatedHeaders(fileName_);
            RefuseTruncatedPixels(fileName_);
        case SPNG_EMEM: RefuseOutOfMemory();
        case SPNG_ESIGNATURE:
            throw EInvalidGraphic(Quoted(fileName_)
                                  + " is a damaged PNG file: its first 8 bytes are not the PNG signature,"
                                    " as happens to a file sent as text.");
        default:
            throw EInvalidGraphic(Quoted(fileName_) + " is a damaged PNG file: " + spng_strerror(code) + ".");
        }
    }

    const String& fileName_;
    std::unique_ptr<spng_ctx, ContextFree> context_;
    FileStream* stream_ = nullptr;
    spng_ihdr header_{};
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

TBitmap ReadPngFile(const PosixFile& file, const String& fileName)
{
    FileStream stream(file);
    PngDecoding decoding(fileName);
    decoding.From(stream);
    return decoding.Decode();
}

PictureInfo ReadPngInfo(const PosixFile& file, const String& fileName)
{
    FileStream stream(file);
    PngDecoding decoding(fileName);
    decoding.From(stream);
    const spng_ihdr& header = decoding.Header();
    return {static_cast<int>(header.width), static_cast<int>(header.height), Kind(header)};
}

TBitmap DecodePng(std::span<const std::uint8_t> file, const String& fileName)
{
    PngDecoding decoding(fileName);
    decoding.From(file);
    return decoding.Decode();
}
