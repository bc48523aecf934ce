/*
 * Times loading pictures through TBitmap and ReadPictureInfo beside plainer work on the same kind
 * of file: bare libspng, bare libjpeg-turbo, a raw read or a simpler JPEG. Helper functions write
 * each input into one shared temporary folder when it is first asked for and remember its path, so
 * later repetitions reuse it. The initialiser at the end registers the benchmarks before main runs
 * and names the pairs whose ratio is reported.
 */
#include "BenchMain.h"

#include <EditedPictureFiles.h>
#include <Graphics.h>
#include <PatternedBitmap.h>
#include <PictureEncoding.h>
#include <PictureFile.h>
#include <PixelBuffer.h>
#include <TemporaryFolder.h>

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

// Made on first use and kept until the program exits, because the paths remembered below point
// into it.
const TemporaryFolder& Folder()
{
    static const TemporaryFolder folder;
    return folder;
}

enum class Kind { Png, Jpeg };

// A PNG or JPEG file of a side x side patterned picture, written once each.
const fs::path& PictureFile(Kind kind, int side)
{
    // A std::map leaves its elements in place when others are added, so the references returned
    // earlier stay valid.
    static std::map<std::pair<Kind, int>, fs::path> files;
    const std::string name = "picture-" + std::to_string(side) + (kind == Kind::Png ? ".png" : ".jpg");
    // The picture is made and encoded only when the pair is new: the first call for Png and 1024
    // writes picture-1024.png, and later ones just look up its path.
    auto [file, added] = files.try_emplace({kind, side}, Folder().Path() / name);
    if (added) {
        const TBitmap picture = PatternedBitmap(side, side);
        Folder().Write(name, kind == Kind::Png ? EncodePng(picture) : EncodeJpeg(picture));
    }
    return file->second;
}

struct OpenFile {
    explicit OpenFile(const fs::path& path) : file(std::fopen(path.c_str(), "rb"))
    {
        // When the constructor throws, the destructor does not run, so fclose never gets a null
        // pointer.
        if (!file)
            throw std::runtime_error("cannot open " + path.string());
    }
    ~OpenFile() { std::fclose(file); }
    std::FILE* file;
};

void Load(benchmark::State& state, Kind kind)
{
    const fs::path& path = PictureFile(kind, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new bitmap each time, so that no iteration can reuse the memory or pixels of the one
        // before; its making and destruction are timed too.
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}

// The baseline: libspng's own decoding of the file into one RGB buffer.
void SpngDecode(benchmark::State& state)
{
    const fs::path& path = PictureFile(Kind::Png, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The context reads through this handle without owning it. It is closed at the end of the
        // iteration, after spng_ctx_free.
        const OpenFile file(path);
        spng_ctx* context = spng_ctx_new(0);
        spng_set_png_file(context, file.file);
        std::size_t size = 0;
        // Three bytes a pixel: 3,145,728 for a side of 1024.
        spng_decoded_image_size(context, SPNG_FMT_RGB8, &size);
        PixelBuffer pixels(size);
        if (spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGB8, 0) != 0)
            throw std::runtime_error("libspng could not decode " + path.string());
        spng_ctx_free(context);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The baseline: libjpeg-turbo's own decoding of the file into one RGB buffer.
void LibjpegDecode(benchmark::State& state)
{
    const fs::path& path = PictureFile(Kind::Jpeg, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const OpenFile file(path);
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager has to be set before jpeg_create_decompress, which may already report
        // through it. The standard one ends the process on a fatal error, so the calls below
        // return no failure to handle.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file.file);
        jpeg_read_header(&info, TRUE);
        // Reading the header fills in the default output settings and starting the decompression
        // fixes them, so the colour space can only be chosen between the two.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // The output size is known once decompression has started. At 8192 a row takes 24,576
        // bytes and the whole buffer 201,326,592.
        const std::size_t rowBytes = 3 * std::size_t(info.output_width);
        PixelBuffer pixels(rowBytes * info.output_height);
        // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer
        // and ends the loop. All rows must be read before jpeg_finish_decompress, which otherwise
        // reports an error.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + rowBytes * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The file of a 64 x 64 picture with 100 000 empty APP1 segments before its
// frame, some 400 KB: its headers, beside reading its bytes.
const fs::path& ManySegmentsFile()
{
    static const fs::path path = [] {
        std::vector<std::uint8_t> file = EncodeJpeg(PatternedBitmap(64, 64));
        std::vector<std::uint8_t> segments;
        // Each segment is its marker, FF E1, and a length of 2 that counts only the length's own
        // two bytes: 4 bytes, 400,000 in all.
        for (int i = 0; i < 100000; ++i)
            segments.insert(segments.end(), {0xFF, 0xE1, 0x00, 0x02});
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(JpegMarkerAt(file, 0xDB)), segments.begin(),
                    segments.end());
        return Folder().Write("many-segments.jpg", file);
    }();
    return path;
}

void ReadManySegmentsHeaders(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPictureInfo(ManySegmentsFile().string()).Width);
}

void ReadManySegmentsBytes(benchmark::State& state)
{
    // Sized and allocated once outside the loop, so that an iteration is only opening, reading and
    // closing the file.
    std::vector<char> bytes(fs::file_size(ManySegmentsFile()));
    for (auto _ : state) {
        const OpenFile file(ManySegmentsFile());
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file.file));
    }
}

// A grey picture of 16384 x 16384 in 100 scans, the most that is read: it
// is refused by the bound on the scans' work once 36 of them are decoded.
// Beside it, the same picture in libjpeg's simple progression of 6 scans.
const fs::path& GreyFile16384(JpegScans scans)
{
    static std::map<JpegScans, fs::path> files;
    auto [file, added] = files.try_emplace(scans);
    if (added) {
        JpegOptions options;
        options.colours = JpegColours::Grey;
        options.scans = scans;
        options.quality = 75;
        TBitmap picture;
        // Only the size is set and nothing is drawn: the load comes from the 268,435,456 pixels
        // and the number of scans.
        picture.SetSize(16384, 16384);
        // Every value but Hundred gets the second name, so a further kind of scans would need a
        // name of its own here.
        file->second = Folder().Write(scans == JpegScans::Hundred ? "scans-100.jpg" : "scans-6.jpg",
                                      EncodeJpeg(picture, options));
    }
    return file->second;
}

void ReadAtTheScanBound(benchmark::State& state)
{
    const fs::path& path = GreyFile16384(JpegScans::Hundred);
    for (auto _ : state) {
        // Being refused is the expected result, so EInvalidGraphic is swallowed and the time up to
        // it is what counts. A load that succeeds marks the benchmark as failed, and other
        // exceptions pass through.
        try {
            TBitmap().LoadFromFile(path.string());
            state.SkipWithError("a file of 100 scans at 16384 x 16384 opened");
        } catch (const EInvalidGraphic&) {
        }
    }
}

void ReadSimpleProgression(benchmark::State& state)
{
    const fs::path& path = GreyFile16384(JpegScans::Progressive);
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}

// A photo to be turned a quarter clockwise, beside the same photo upright.
void LoadTurnedJpeg(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    static std::map<int, fs::path> files;
    auto [file, added] = files.try_emplace(side);
    if (added) {
        JpegOptions options;
        // The pattern is the one that PictureFile encodes; orientation 6 in the Exif data is what
        // asks for the turn.
        options.app1 = ExifWithOrientation(6);
        file->second = Folder().Write("turned-" + std::to_string(side) + ".jpg", EncodeJpeg(PatternedBitmap(side, side), options));
    }
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(file->second.string());
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}

// A decoding takes about a second at 8192: a few repetitions give a median.
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    // By default the library goes by the main thread's CPU time, which misses waiting and work on
    // other threads; hence real time. With so short a minimum time, a decoding of a second runs
    // once per repetition.
    benchmark->Arg(1024)->Arg(8192)->Repetitions(5)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)
        ->MinTime(0.05)->UseRealTime();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("SpngDecode", SpngDecode)->Apply(Sizes);
    benchmark::RegisterBenchmark("LoadPng", Load, Kind::Png)->Apply(Sizes);
    benchmark::RegisterBenchmark("LibjpegDecode", LibjpegDecode)->Apply(Sizes);
    benchmark::RegisterBenchmark("LoadJpeg", Load, Kind::Jpeg)->Apply(Sizes);
    benchmark::RegisterBenchmark("LoadTurnedJpeg", LoadTurnedJpeg)->Apply(Sizes);
    // The benchmark does not read this argument; it only shows the number of segments in the
    // reported name. The 16384 below serves the same way.
    benchmark::RegisterBenchmark("ReadManySegmentsBytes", ReadManySegmentsBytes)->Arg(100000)->Repetitions(5)
        ->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadManySegmentsHeaders", ReadManySegmentsHeaders)->Arg(100000)->Repetitions(5)
        ->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadSimpleProgression", ReadSimpleProgression)->Arg(16384)->Repetitions(3)
        ->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("ReadAtTheScanBound", ReadAtTheScanBound)->Arg(16384)->Repetitions(3)
        ->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    // These names must match the registered ones exactly. In each pair the benchmark under study
    // comes first and its baseline second.
    ReportRatio("LoadPng", "SpngDecode");
    ReportRatio("LoadJpeg", "LibjpegDecode");
    ReportRatio("LoadTurnedJpeg", "LoadJpeg");
    ReportRatio("ReadManySegmentsHeaders", "ReadManySegmentsBytes");
    ReportRatio("ReadAtTheScanBound", "ReadSimpleProgression");
    return true;
}();

} // namespace
