#include "JpegReader.h"

#include "ExifOrientation.h"
#include "FileStream.h"
#include "PictureChecks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

// The library reports errors through a callback that must not return: ours
// jumps back with longjmp to the call that met it. Only the library's own
// calls run between that call's setjmp and the jump, so no C++ object is
// skipped.

namespace {

constexpr std::array<std::uint8_t, 3> kSignature{0xFF, 0xD8, 0xFF};

// Files that a camera or an editor writes have some ten scans; a hostile file
// with thousands would keep the decoder busy for minutes.
constexpr int kMaxScans = 1000;

constexpr std::array<std::uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};

// Where in the file a failure happened, for the words of "truncated".
enum class Stage { Headers, Pixels };

// Warnings after which every pixel is still the file's own.
bool IsHarmless(int code)
{
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM
           || code == JWRN_BOGUS_ICC;
}

// The library's error manager, with what our callbacks keep of a failure.
struct ErrorState {
    jpeg_error_mgr manager;  // first: the library's pointer to it is one to us
    std::jmp_buf jump;
    int code = 0;
    bool tooManyScans = false;
    char text[JMSG_LENGTH_MAX] = {};
};

ErrorState& StateOf(j_common_ptr info)
{
    return *reinterpret_cast<ErrorState*>(info->err);
}

[[noreturn]] void JumpBack(j_common_ptr info)
{
    ErrorState& state = StateOf(info);
    state.code = info->err->msg_code;
    info->err->format_message(info, state.text);
    std::longjmp(state.jump, 1);
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && !IsHarmless(info->err->msg_code))
        JumpBack(info);
}

void WatchScans(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        StateOf(info).tooManyScans = true;
        std::longjmp(StateOf(info).jump, 1);
    }
}

// A source that pulls the file through a FileStream.
struct FileSource {
    jpeg_source_mgr manager;  // first, as with ErrorState
    FileStream* stream;
};

FileSource& SourceOf(j_decompress_ptr info)
{
    return *reinterpret_cast<FileSource*>(info->src);
}

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    static const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};
    FileSource& source = SourceOf(info);
    const std::span<const std::uint8_t> bytes = source.stream->Next();
    if (bytes.empty()) {
        if (source.stream->Error())
            ERREXIT(info, JERR_FILE_READ);
        WARNMS(info, JWRN_JPEG_EOF);
        source.manager.next_input_byte = kEndOfImage;
        source.manager.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source.manager.next_input_byte = bytes.data();
    source.manager.bytes_in_buffer = bytes.size();
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& manager = SourceOf(info).manager;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        FillInputBuffer(info);
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The library's words, as the end of our sentence: "Bogus marker length"
// becomes "bogus marker length", "JPEG datastream ..." stays.
std::string AsClause(const char* text)
{
    std::string clause = text;
    if (clause.size() > 1 && std::islower(static_cast<unsigned char>(clause[1])))
        clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
    return clause;
}

// Adobe's CMYK files store each ink inverted (255 is none); others store it
// as it is.
void ConvertCmykRow(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int64_t width, bool inverted)
{
    for (std::int64_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned black = inverted ? cmyk[3] : 255u - cmyk[3];
        const auto channel = [&](std::uint8_t ink) {
            const unsigned left = inverted ? ink : 255u - ink;
            return static_cast<std::uint8_t>((left * black + 127) / 255);
        };
        bgr[0] = channel(cmyk[2]);
        bgr[1] = channel(cmyk[1]);
        bgr[2] = channel(cmyk[0]);
    }
}

// One decoding by the library, from memory or from a file, with its failures
// turned into our refusals.
class JpegDecoding {
public:
    explicit JpegDecoding(const String& fileName) : fileName_(fileName)
    {
        info_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = JumpBack;
        error_.manager.emit_message = EmitMessage;
        Run([this] { jpeg_create_decompress(&info_); }, Stage::Headers);
        progress_.progress_monitor = WatchScans;
        info_.progress = &progress_;
    }

    ~JpegDecoding() { jpeg_destroy_decompress(&info_); }

    JpegDecoding(const JpegDecoding&) = delete;
    JpegDecoding& operator=(const JpegDecoding&) = delete;

    void From(std::span<const std::uint8_t> file)
    {
        if (!HasJpegSignature(file))
            throw EInvalidGraphic(Quoted(fileName_) + " is not a JPEG file: it does not begin with a JPEG marker.");
        jpeg_mem_src(&info_, file.data(), static_cast<unsigned long>(file.size()));
    }

    void From(FileStream& stream)
    {
        source_.manager = {};
        source_.manager.init_source = InitSource;
        source_.manager.fill_input_buffer = FillInputBuffer;
        source_.manager.skip_input_data = SkipInputData;
        source_.manager.resync_to_restart = jpeg_resync_to_restart;
        source_.manager.term_source = TermSource;
        source_.stream = &stream;
        info_.src = &source_.manager;
    }

    // Reads the headers, checks the size and finds the orientation.
    void ReadHeaders()
    {
        Run([this] {
            jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
            jpeg_read_header(&info_, TRUE);
        }, Stage::Headers);
        CheckPictureSize(info_.image_width, info_.image_height, fileName_);
        orientation_ = FindOrientation();
    }

    PictureInfo Info() const
    {
        const bool swapped = SwapsSides(orientation_);
        const int width = static_cast<int>(info_.image_width);
        const int height = static_cast<int>(info_.image_height);
        std::string kind = info_.progressive_mode ? "progressive " : "";
        if (info_.jpeg_color_space == JCS_GRAYSCALE)
            kind += "grey ";
        else if (IsCmyk())
            kind += "CMYK ";
        return {swapped ? height : width, swapped ? width : height, kind + "JPEG"};
    }

    TBitmap Decode()
    {
        ReadHeaders();
        const bool cmyk = IsCmyk();
        info_.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
        TBitmap stored = TBitmap::WithUnsetPixels(static_cast<int>(info_.image_width),
                                                  static_cast<int>(info_.image_height));
        Run([this] { jpeg_start_decompress(&info_); }, Stage::Pixels);
        if (cmyk)
            ReadCmykRows(stored);
        else
            ReadBgrRows(stored);
        for (int y = 0; y < stored.Height(); ++y)
            std::fill(stored.ScanLine(y) + 3 * std::int64_t(stored.Width()), stored.ScanLine(y) + stored.RowBytes(), 0);
        return orientation_ == Orientation::Upright ? std::move(stored) : TurnUpright(stored, orientation_);
    }

private:
    bool IsCmyk() const { return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK; }

    Orientation FindOrientation() const
    {
        for (jpeg_saved_marker_ptr marker = info_.marker_list; marker; marker = marker->next) {
            const std::span<const std::uint8_t> data(marker->data, marker->data_length);
            if (marker->marker == JPEG_APP0 + 1 && data.size() >= kExifHeader.size()
                && std::equal(kExifHeader.begin(), kExifHeader.end(), data.begin()))
                return ReadExifOrientation(data);
        }
        return Orientation::Upright;
    }

    // The library writes blue, green, red straight into the bitmap's rows.
    void ReadBgrRows(TBitmap& bitmap)
    {
        std::vector<JSAMPROW> rows(info_.output_height);
        for (JDIMENSION y = 0; y < info_.output_height; ++y)
            rows[y] = bitmap.ScanLine(static_cast<int>(y));
        while (info_.output_scanline < info_.output_height)
            Run([&] {
                jpeg_read_scanlines(&info_, rows.data() + info_.output_scanline,
                                    info_.output_height - info_.output_scanline);
            }, Stage::Pixels);
    }

    void ReadCmykRows(TBitmap& bitmap)
    {
        std::vector<std::uint8_t> cmyk(4 * std::size_t(info_.output_width));
        JSAMPROW row = cmyk.data();
        const bool inverted = info_.saw_Adobe_marker;
        while (info_.output_scanline < info_.output_height) {
            const int y = static_cast<int>(info_.output_scanline);
            Run([&] { jpeg_read_scanlines(&info_, &row, 1); }, Stage::Pixels);
            ConvertCmykRow(cmyk.data(), bitmap.ScanLine(y), bitmap.Width(), inverted);
        }
    }

    // Runs one or more of the library's calls; a failure in them jumps back
    // here and is raised as our exception.
    template <class Calls>
    void Run(const Calls& calls, Stage stage)
    {
        if (setjmp(error_.jump) != 0)
            Refuse(stage);
        calls();
    }

    [[noreturn]] void Refuse(Stage stage) const
    {
        const String file = Quoted(fileName_);
        if (source_.stream && source_.stream->Error())
            RefuseUnreadable(fileName_, source_.stream->Error());
        if (error_.tooManyScans)
            throw EInvalidGraphic(file + " has more than " + std::to_string(kMaxScans)
                                  + " scans, far more than a JPEG picture is made of.");
        if (error_.code == JWRN_JPEG_EOF) {
            if (stage == Stage::Headers)
                RefuseTruncatedHeaders(fileName_);
            RefuseTruncatedPixels(fileName_);
        }
        if (error_.code == JERR_OUT_OF_MEMORY)
            throw EOutOfMemory("There is not enough memory to read " + file + ".");
        throw EInvalidGraphic(file + " is a damaged JPEG file: " + AsClause(error_.text) + ".");
    }

    const String& fileName_;
    ErrorState error_;
    jpeg_progress_mgr progress_{};
    FileSource source_{};
    jpeg_decompress_struct info_{};
    Orientation orientation_ = Orientation::Upright;
};

} // namespace

bool HasJpegSignature(std::span<const std::uint8_t> head)
{
    return head.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), head.begin());
}

TBitmap ReadJpegFile(const PosixFile& file, const String& fileName)
{
    FileStream stream(file);
    JpegDecoding decoding(fileName);
    decoding.From(stream);
    return decoding.Decode();
}

PictureInfo ReadJpegInfo(const PosixFile& file, const String& fileName)
{
    FileStream stream(file);
    JpegDecoding decoding(fileName);
    decoding.From(stream);
    decoding.ReadHeaders();
    return decoding.Info();
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const String& fileName)
{
    JpegDecoding decoding(fileName);
    decoding.From(file);
    return decoding.Decode();
}
