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
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

// The library reports errors through a callback that must not return: ours
// jumps back with longjmp to the call that met it. Only the library's own
// calls and our callbacks, which make no C++ object that outlives them, run
// between that call's setjmp and the jump, so no destructor is skipped.

namespace {

constexpr std::array<std::uint8_t, 3> kSignature{0xFF, 0xD8, 0xFF};

// libjpeg's simple progression writes 10 scans for a colour picture, 6 for a
// grey one, and mozjpeg's searched progressions are of the same order;
// jpegtran's hand-written scan scripts for the finest successive
// approximation reach a few dozen. A hundred leaves room above all of them.
constexpr int kMaxScans = 100;
// Each scan decodes every block of the components it covers, so the work
// grows as scans times picture size. Real files of the largest picture (2^28
// pixels, three components unshrunk) take some 14 component scans; this
// allows 36 of them, and any number up to kMaxScans on smaller pictures.
constexpr std::int64_t kMaxScanSamples = kMaxPicturePixels * 36;
// The library's own limit, below the other formats' 65535.
constexpr std::int64_t kMaxJpegSide = JPEG_MAX_DIMENSION;

constexpr std::array<std::uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};

// Between the start and the end of the picture, bytes outside any segment
// are damage beyond this; the library would scan them all for a marker.
constexpr std::uint64_t kMostStrayBytes = std::uint64_t(1) << 20;

// Why the decoding jumped back, beside the library's own errors.
enum class Stop { Error, Cancelled, TooManyScans, TooMuchWork, TooManyStrayBytes };

// Follows the file's segments as its bytes are handed to the library, and
// counts the bytes that lie outside any of them: neither a marker, nor the
// 0xFF fill bytes allowed before one, nor a segment's length and data, nor a
// scan's coded data. What follows the end of the picture is not looked at.
class SegmentWatch {
public:
    void Passed(std::span<const std::uint8_t> bytes)
    {
        const std::uint8_t* at = bytes.data();
        const std::uint8_t* const end = at + bytes.size();
        while (at < end && state_ != State::Ended) {
            switch (state_) {
            case State::BetweenSegments:
                if (*at == 0xFF)
                    state_ = State::MarkerCode;
                else
                    ++strayBytes_;
                ++at;
                break;
            case State::MarkerCode: Marker(*at++); break;
            case State::LengthHigh:
                left_ = std::uint32_t(*at++) << 8;
                state_ = State::LengthLow;
                break;
            case State::LengthLow: {
                left_ |= *at++;
                left_ = left_ >= 2 ? left_ - 2 : 0;
                state_ = State::InSegment;
                break;
            }
            case State::InSegment: {
                const auto skipped = static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(left_, end - at));
                at += skipped;
                left_ -= skipped;
                if (left_ == 0)
                    state_ = scanHeader_ ? State::CodedData : State::BetweenSegments;
                break;
            }
            case State::CodedData: {
                const void* mark = std::memchr(at, 0xFF, static_cast<std::size_t>(end - at));
                at = mark ? static_cast<const std::uint8_t*>(mark) + 1 : end;
                if (mark)
                    state_ = State::CodedMark;
                break;
            }
            case State::CodedMark: {
                const std::uint8_t code = *at++;
                // Stuffed zero, a restart marker or more fill: still the scan.
                if (code == 0x00 || (code >= 0xD0 && code <= 0xD7))
                    state_ = State::CodedData;
                else if (code != 0xFF)
                    Marker(code);
                break;
            }
            case State::Ended: break;
            }
        }
    }

    bool TooManyStrayBytes() const { return strayBytes_ > kMostStrayBytes; }

private:
    enum class State { BetweenSegments, MarkerCode, LengthHigh, LengthLow, InSegment, CodedData, CodedMark, Ended };

    void Marker(std::uint8_t code)
    {
        constexpr std::uint8_t kStartOfImage = 0xD8, kStartOfScan = 0xDA, kTemporary = 0x01;
        const bool restart = code >= 0xD0 && code <= 0xD7;
        scanHeader_ = code == kStartOfScan;
        if (code == JPEG_EOI)
            state_ = State::Ended;
        else if (code == 0x00) {
            // Not a marker: the 0xFF before it was stray too.
            strayBytes_ += 2;
            state_ = State::BetweenSegments;
        } else if (code == kStartOfImage || code == kTemporary || restart)
            state_ = State::BetweenSegments;
        else if (code != 0xFF)
            state_ = State::LengthHigh;
    }

    State state_ = State::BetweenSegments;
    std::uint32_t left_ = 0;
    bool scanHeader_ = false;
    std::uint64_t strayBytes_ = 0;
};

class JpegDecoding;

JpegDecoding& DecodingOf(j_common_ptr info)
{
    return *static_cast<JpegDecoding*>(info->client_data);
}

// The library's error manager, with what our callbacks keep of a failure.
struct ErrorState {
    jpeg_error_mgr manager;  // first: the library's pointer to it is one to us
    std::jmp_buf jump;
    Stop stop = Stop::Error;
    int code = 0;
    int parameter = 0;
    // Once the first scan's data has begun, stray bytes before a marker mean
    // a scan's data went on past where it decoded to.
    bool scanning = false;
    char text[JMSG_LENGTH_MAX] = {};
};

ErrorState& StateOf(j_common_ptr info)
{
    return *reinterpret_cast<ErrorState*>(info->err);
}

[[noreturn]] void JumpBack(j_common_ptr info, Stop stop)
{
    ErrorState& state = StateOf(info);
    state.stop = stop;
    std::longjmp(state.jump, 1);
}

[[noreturn]] void ExitWithError(j_common_ptr info)
{
    ErrorState& state = StateOf(info);
    state.code = info->err->msg_code;
    state.parameter = info->err->msg_parm.i[0];
    info->err->format_message(info, state.text);
    JumpBack(info, Stop::Error);
}

// Warnings after which every pixel is still the file's own: stray bytes
// between header segments, as many cameras write, among them.
bool IsHarmless(const ErrorState& state, int code)
{
    return (code == JWRN_EXTRANEOUS_DATA && !state.scanning) || code == JWRN_JFIF_MAJOR
           || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && !IsHarmless(StateOf(info), info->err->msg_code))
        ExitWithError(info);
}

// A source that pulls the file through a FileStream. At the file's end it
// hands the library an end-of-image marker: a file that lacks only its own
// still has every row, and one cut short in its pixel data makes the library
// warn that a scan's data ended early.
struct FileSource {
    jpeg_source_mgr manager;  // first, as with ErrorState
    FileStream* stream;
    SegmentWatch watch;
    bool ended = false;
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
    if (source.stream->Stopped())
        JumpBack(reinterpret_cast<j_common_ptr>(info), Stop::Cancelled);
    source.watch.Passed(bytes);
    if (source.watch.TooManyStrayBytes())
        JumpBack(reinterpret_cast<j_common_ptr>(info), Stop::TooManyStrayBytes);
    if (bytes.empty()) {
        if (source.stream->Error())
            ERREXIT(info, JERR_FILE_READ);
        source.ended = true;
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
    FileSource& source = SourceOf(info);
    jpeg_source_mgr& manager = source.manager;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        FillInputBuffer(info);
        // What is left to skip lies past the file's end: the end marker
        // handed over in its place is what comes next.
        if (source.ended)
            return;
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

std::uint8_t NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr& manager = *info->src;
    if (manager.bytes_in_buffer == 0)
        FillInputBuffer(info);
    --manager.bytes_in_buffer;
    return *manager.next_input_byte++;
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

// What the frame markers of the processes the library does not decode name.
const char* UnsupportedProcess(int marker)
{
    switch (marker) {
    case 0xC3:  // lossless, Huffman or arithmetic coded
    case 0xCB: return "lossless";
    case 0xC5:  // differential frames of a hierarchical file, and its own markers
    case 0xC6:
    case 0xC7:
    case 0xCD:
    case 0xCE:
    case 0xCF:
    case 0xDE:
    case 0xDF: return "hierarchical";
    default: return nullptr;
    }
}

// One decoding by the library, from memory or from a file, with its failures
// turned into our refusals.
class JpegDecoding {
public:
    JpegDecoding(FileStream& stream, const String& fileName, ReadingProgress& progress)
        : fileName_(fileName), progress_(progress), held_(progress)
    {
        info_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = ExitWithError;
        error_.manager.emit_message = EmitMessage;
        Run([this] { jpeg_create_decompress(&info_); }, ReadingStage::Headers);
        info_.client_data = this;
        CountTheLibrarysMemory();
        monitor_.progress_monitor = Monitor;
        info_.progress = &monitor_;
        source_.manager.init_source = InitSource;
        source_.manager.fill_input_buffer = FillInputBuffer;
        source_.manager.skip_input_data = SkipInputData;
        source_.manager.resync_to_restart = jpeg_resync_to_restart;
        source_.manager.term_source = TermSource;
        source_.stream = &stream;
        info_.src = &source_.manager;
        held_.Take(stream.BufferBytes());
        // Filled inside the library's calls, so never grown there.
        wholeBlocks_.reserve(MAX_COMPONENTS);
    }

    ~JpegDecoding() { jpeg_destroy_decompress(&info_); }

    JpegDecoding(const JpegDecoding&) = delete;
    JpegDecoding& operator=(const JpegDecoding&) = delete;

    // Reads the headers, checks the size and finds the orientation.
    void ReadHeaders()
    {
        Run([this] {
            jpeg_set_marker_processor(&info_, JPEG_APP0 + 1, KeepFirstExif);
            jpeg_read_header(&info_, TRUE);
        }, ReadingStage::Headers);
        error_.scanning = true;
        CheckPictureSize(info_.image_width, info_.image_height, fileName_, kMaxJpegSide);
        orientation_ = exif_.empty() ? Orientation::Upright : ReadExifOrientation(exif_);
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
        progress_.Sized(std::int64_t{info_.image_width} * info_.image_height);
        const bool cmyk = IsCmyk();
        info_.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
        TBitmap stored = TBitmap::WithPagesTakenAsWritten(static_cast<int>(info_.image_width),
                                                          static_cast<int>(info_.image_height));
        Run([this] { jpeg_start_decompress(&info_); }, ReadingStage::Pixels);
        if (cmyk)
            ReadCmykRows(stored);
        else
            ReadBgrRows(stored);
        // Before the library frees what it kept of the scans.
        const bool complete = HasEveryCoefficient();
        Run([this] { jpeg_finish_decompress(&info_); }, ReadingStage::Pixels);
        if (source_.ended && !complete)
            RefuseTruncatedPixels(fileName_);
        progress_.Advanced(info_.output_height, info_.output_height);
        return orientation_ == Orientation::Upright ? std::move(stored) : TurnUpright(stored, orientation_);
    }

private:
    bool IsCmyk() const { return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK; }

    // Whether a file that ended without its end marker has delivered all it
    // describes: every component scanned, and in a progressive file every
    // coefficient to its last bit.
    bool HasEveryCoefficient() const
    {
        for (int c = 0; c < info_.num_components; ++c) {
            if (!(scannedComponents_ & (1u << c)))
                return false;
            if (info_.progressive_mode)
                for (int k = 0; k < DCTSIZE2; ++k)
                    if (info_.coef_bits[c][k] != 0)
                        return false;
        }
        return true;
    }

    // Only the first EXIF block is kept, read as its bytes pass; every other
    // APP1 segment is passed over. Both take time in proportion to their
    // size, however many segments there are.
    static boolean KeepFirstExif(j_decompress_ptr info)
    {
        JpegDecoding& decoding = DecodingOf(reinterpret_cast<j_common_ptr>(info));
        const unsigned high = NextByte(info);
        const long length = static_cast<long>((high << 8) | NextByte(info)) - 2;
        if (length < 0)
            ERREXIT(info, JERR_BAD_LENGTH);
        if (!decoding.exif_.empty() || length < static_cast<long>(kExifHeader.size())) {
            SkipInputData(info, length);
            return TRUE;
        }
        // Read straight into the member: a failed read jumps out of here.
        std::vector<std::uint8_t>& block = decoding.exif_;
        block.resize(static_cast<std::size_t>(length));
        for (std::uint8_t& byte : block)
            byte = NextByte(info);
        if (!std::equal(kExifHeader.begin(), kExifHeader.end(), block.begin()))
            block.clear();
        return TRUE;
    }

    // Called by the library between rows, of its input passes and of its
    // output: counts the scans and their work as they begin, follows the
    // rows and stops when asked.
    static void Monitor(j_common_ptr common)
    {
        auto* info = reinterpret_cast<j_decompress_ptr>(common);
        JpegDecoding& decoding = DecodingOf(common);
        if (decoding.progress_.StopRequested())
            JumpBack(common, Stop::Cancelled);
        if (info->input_scan_number > decoding.scan_)
            decoding.BeginScan();
        decoding.progress_.Advanced(info->progress->pass_counter, info->progress->pass_limit);
    }

    void BeginScan()
    {
        scan_ = info_.input_scan_number;
        if (scan_ > kMaxScans)
            JumpBack(reinterpret_cast<j_common_ptr>(&info_), Stop::TooManyScans);
        for (int i = 0; i < info_.comps_in_scan; ++i) {
            const jpeg_component_info& component = *info_.cur_comp_info[i];
            scannedComponents_ |= 1u << component.component_index;
            scanSamples_ += std::int64_t(component.width_in_blocks) * component.height_in_blocks * DCTSIZE2;
        }
        if (scanSamples_ > kMaxScanSamples)
            JumpBack(reinterpret_cast<j_common_ptr>(&info_), Stop::TooMuchWork);
    }

    // The library's memory manager is a table of functions: ours count what
    // each call takes before handing it on. A progressive file's coefficients
    // are counted as the library first reaches their rows, since it takes
    // their pages only then, clearing each row as it first comes to it.
    struct LibraryMemory {
        decltype(jpeg_memory_mgr::alloc_small) small;
        decltype(jpeg_memory_mgr::alloc_large) large;
        decltype(jpeg_memory_mgr::alloc_sarray) samples;
        decltype(jpeg_memory_mgr::alloc_barray) blocks;
        decltype(jpeg_memory_mgr::request_virt_barray) wholeBlocks;
        decltype(jpeg_memory_mgr::access_virt_barray) accessBlocks;
    };
    struct WholeBlocks {
        jvirt_barray_ptr array;
        std::int64_t rowBytes;
        JDIMENSION rowsReached;
    };

    void CountTheLibrarysMemory()
    {
        jpeg_memory_mgr& mem = *info_.mem;
        library_ = {mem.alloc_small, mem.alloc_large, mem.alloc_sarray, mem.alloc_barray,
                    mem.request_virt_barray, mem.access_virt_barray};
        mem.alloc_small = [](j_common_ptr info, int pool, std::size_t size) {
            DecodingOf(info).held_.Take(static_cast<std::int64_t>(size));
            return DecodingOf(info).library_.small(info, pool, size);
        };
        mem.alloc_large = [](j_common_ptr info, int pool, std::size_t size) {
            DecodingOf(info).held_.Take(static_cast<std::int64_t>(size));
            return DecodingOf(info).library_.large(info, pool, size);
        };
        mem.alloc_sarray = [](j_common_ptr info, int pool, JDIMENSION width, JDIMENSION rows) {
            DecodingOf(info).held_.Take(std::int64_t(width) * rows * sizeof(JSAMPLE));
            return DecodingOf(info).library_.samples(info, pool, width, rows);
        };
        mem.alloc_barray = [](j_common_ptr info, int pool, JDIMENSION width, JDIMENSION rows) {
            DecodingOf(info).held_.Take(std::int64_t(width) * rows * sizeof(JBLOCK));
            return DecodingOf(info).library_.blocks(info, pool, width, rows);
        };
        mem.request_virt_barray = [](j_common_ptr info, int pool, boolean preZero, JDIMENSION width,
                                     JDIMENSION rows, JDIMENSION access) {
            JpegDecoding& decoding = DecodingOf(info);
            const jvirt_barray_ptr array = decoding.library_.wholeBlocks(info, pool, preZero, width, rows, access);
            decoding.wholeBlocks_.push_back({array, std::int64_t(width) * std::int64_t(sizeof(JBLOCK)), 0});
            return array;
        };
        mem.access_virt_barray = [](j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION rows,
                                    boolean writable) {
            JpegDecoding& decoding = DecodingOf(info);
            for (WholeBlocks& whole : decoding.wholeBlocks_)
                if (whole.array == array && first + rows > whole.rowsReached) {
                    decoding.held_.Take(whole.rowBytes * (first + rows - whole.rowsReached));
                    whole.rowsReached = first + rows;
                }
            return decoding.library_.accessBlocks(info, array, first, rows, writable);
        };
    }

    // The library writes blue, green, red straight into the bitmap's rows,
    // an output pass's few rows at a time.
    void ReadBgrRows(TBitmap& bitmap)
    {
        std::vector<JSAMPROW> rows(info_.output_height);
        for (JDIMENSION y = 0; y < info_.output_height; ++y)
            rows[y] = bitmap.ScanLine(static_cast<int>(y));
        while (info_.output_scanline < info_.output_height) {
            const JDIMENSION before = info_.output_scanline;
            Run([&] {
                jpeg_read_scanlines(&info_, rows.data() + info_.output_scanline,
                                    info_.output_height - info_.output_scanline);
            }, ReadingStage::Pixels);
            held_.Take(bitmap.RowBytes() * (info_.output_scanline - before));
        }
    }

    void ReadCmykRows(TBitmap& bitmap)
    {
        std::vector<std::uint8_t> cmyk(4 * std::size_t(info_.output_width));
        held_.Take(static_cast<std::int64_t>(cmyk.size()));
        JSAMPROW row = cmyk.data();
        const bool inverted = info_.saw_Adobe_marker;
        while (info_.output_scanline < info_.output_height) {
            const int y = static_cast<int>(info_.output_scanline);
            Run([&] { jpeg_read_scanlines(&info_, &row, 1); }, ReadingStage::Pixels);
            ConvertCmykRow(cmyk.data(), bitmap.ScanLine(y), bitmap.Width(), inverted);
            held_.Take(bitmap.RowBytes());
        }
    }

    // Runs one or more of the library's calls; a failure in them jumps back
    // here and is raised as our exception.
    template <class Calls>
    void Run(const Calls& calls, ReadingStage stage)
    {
        if (setjmp(error_.jump) != 0)
            Refuse(stage);
        calls();
    }

    [[noreturn]] void Refuse(ReadingStage stage) const
    {
        const String file = Quoted(fileName_);
        switch (error_.stop) {
        case Stop::Cancelled: RefuseCancelled(fileName_);
        case Stop::TooManyScans:
            throw EInvalidGraphic(file + " has more than " + std::to_string(kMaxScans)
                                  + " scans, far more than a JPEG picture is made of.");
        case Stop::TooMuchWork:
            throw EInvalidGraphic(file + " has " + std::to_string(scan_) + " scans over its "
                                  + std::to_string(info_.image_width) + " x " + std::to_string(info_.image_height)
                                  + " pixels, more work than a JPEG picture of that size takes.");
        case Stop::TooManyStrayBytes:
            throw EInvalidGraphic(file + " is a damaged JPEG file: more than "
                                  + std::to_string(kMostStrayBytes >> 20)
                                  + " MB of its bytes lie outside any of its segments.");
        case Stop::Error: break;
        }
        if (source_.stream->Error())
            RefuseUnreadable(fileName_, source_.stream->Error());
        RefuseUnsupported();
        if (error_.code == JERR_OUT_OF_MEMORY)
            RefuseOutOfMemory(fileName_);
        if (source_.ended)
            RefuseTruncated(fileName_, stage);
        throw EInvalidGraphic(file + " is a damaged JPEG file: " + AsClause(error_.text) + ".");
    }

    // What the library does not decode is said as such, not as damage.
    void RefuseUnsupported() const
    {
        const String file = Quoted(fileName_);
        const char* process = nullptr;
        if (error_.code == JERR_IMAGE_TOO_BIG)
            CheckPictureSize(info_.image_width, info_.image_height, fileName_, kMaxJpegSide);
        if (error_.code == JERR_BAD_PRECISION)
            throw EInvalidGraphic(file + " is a JPEG file of " + std::to_string(error_.parameter)
                                  + "-bit samples, which is not supported: only 8-bit JPEG files open.");
        if (error_.code == JERR_SOF_UNSUPPORTED || error_.code == JERR_UNKNOWN_MARKER)
            process = UnsupportedProcess(error_.parameter);
        if (process)
            throw EInvalidGraphic(file + " is a " + process
                                  + " JPEG file, which is not supported: only baseline and progressive JPEG files open.");
    }

    const String& fileName_;
    ReadingProgress& progress_;
    HeldBytes held_;
    ErrorState error_;
    jpeg_progress_mgr monitor_{};
    FileSource source_{};
    LibraryMemory library_{};
    std::vector<WholeBlocks> wholeBlocks_;
    jpeg_decompress_struct info_{};
    std::vector<std::uint8_t> exif_;
    Orientation orientation_ = Orientation::Upright;
    int scan_ = 0;
    std::int64_t scanSamples_ = 0;
    unsigned scannedComponents_ = 0;
};

} // namespace

bool HasJpegSignature(std::span<const std::uint8_t> head)
{
    return head.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), head.begin());
}

TBitmap ReadJpegFile(const PosixFile& file, const String& fileName, ReadingProgress& progress)
{
    FileStream stream(file, progress);
    return JpegDecoding(stream, fileName, progress).Decode();
}

PictureInfo ReadJpegInfo(const PosixFile& file, const String& fileName, ReadingProgress& progress)
{
    FileStream stream(file, progress);
    JpegDecoding decoding(stream, fileName, progress);
    decoding.ReadHeaders();
    return decoding.Info();
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const String& fileName, ReadingProgress& progress)
{
    if (!HasJpegSignature(file))
        throw EInvalidGraphic(Quoted(fileName) + " is not a JPEG file: it does not begin with a JPEG marker.");
    FileStream stream(file, progress);
    return JpegDecoding(stream, fileName, progress).Decode();
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const String& fileName)
{
    UnfollowedReading unfollowed;
    return DecodeJpeg(file, fileName, unfollowed);
}
