#include "BenchMain.h"
#include "FileWriteBound.h"

#include <Graphics.h>
#include <PatternedBitmap.h>
#include <PixelBuffer.h>
#include <TemporaryFolder.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The benchmarks' files live in a folder of their own, removed at exit.
const TemporaryFolder& Folder()
{
    static const TemporaryFolder folder;
    return folder;
}

// A BMP file of a side x side picture, written once per side.
const fs::path& PictureFile(int side)
{
    static std::map<int, fs::path> files;
    auto [file, added] = files.try_emplace(side, Folder().Path() / ("picture-" + std::to_string(side) + ".bmp"));
    if (added)
        PatternedBitmap(side, side).SaveToFile(file->second.string());
    return file->second;
}

// Reads the file's first `size` bytes into `bytes`.
void ReadWhole(const fs::path& path, std::uint8_t* bytes, std::size_t size)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    for (std::size_t done = 0; done < size;) {
        const ssize_t moved = ::read(descriptor, bytes + done, size - done);
        if (moved <= 0) {
            ::close(descriptor);
            throw std::runtime_error("reading " + path.string() + " failed");
        }
        done += static_cast<std::size_t>(moved);
    }
    ::close(descriptor);
}

void SetFileBytes(benchmark::State& state, std::uintmax_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void LoadFromFile(benchmark::State& state)
{
    const fs::path& path = PictureFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path.string());
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
    SetFileBytes(state, fs::file_size(path));
}

// The baseline of a load: the file's bytes read into fresh memory.
void ReadFile(benchmark::State& state)
{
    const fs::path& path = PictureFile(static_cast<int>(state.range(0)));
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    for (auto _ : state) {
        PixelBuffer bytes(size);
        ReadWhole(path, bytes.data(), size);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetFileBytes(state, size);
}

// Every write makes a new file, with the disk caught up, as a user's save
// in a new minute does: the file the write before left goes first, so that
// no write pays for freeing an old file's blocks, and without the catching
// up each write waits for the writing back of the one before, and how long
// depends more on the disk than on the writer.
void Settle(benchmark::State& state, const fs::path& written)
{
    state.PauseTiming();
    fs::remove(written);
    ::sync();
    state.ResumeTiming();
}

void SaveToFile(benchmark::State& state)
{
    const auto side = static_cast<int>(state.range(0));
    const TBitmap bitmap = PatternedBitmap(side, side);
    const fs::path path = Folder().Path() / "saved.bmp";
    for (auto _ : state) {
        Settle(state, path);
        bitmap.SaveToFile(path.string());
    }
    SetFileBytes(state, fs::file_size(path));
}

// The bound of a save: as many bytes written to a new file in the same
// folder and flushed with the folder, as a save flushes them.
void FileWriteAndFlush(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(fs::file_size(PictureFile(static_cast<int>(state.range(0)))));
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    const fs::path path = Folder().Path() / "written.bin";
    for (auto _ : state) {
        Settle(state, path);
        if (!WriteAndFlush(path, bytes.data(), size))
            throw std::runtime_error("writing " + path.string() + " failed");
    }
    SetFileBytes(state, size);
}

// Many short repetitions: a file write now and then takes several times as
// long while the system writes other data back, and the median of many
// passes over it.
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1024)->Arg(8192)->Repetitions(15)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)
        ->MinTime(0.05)->UseRealTime();
}

const bool registered = [] {
    benchmark::RegisterBenchmark("ReadFile", ReadFile)->Apply(Sizes);
    benchmark::RegisterBenchmark("LoadFromFile", LoadFromFile)->Apply(Sizes);
    benchmark::RegisterBenchmark("FileWriteAndFlush", FileWriteAndFlush)->Apply(Sizes);
    benchmark::RegisterBenchmark("SaveToFile", SaveToFile)->Apply(Sizes);
    ReportRatio("LoadFromFile", "ReadFile");
    ReportRatio("SaveToFile", "FileWriteAndFlush");
    return true;
}();

} // namespace
