/*
 * Times the four steps that move pixels between a view, the planes and the backup, each against a
 * plain memcpy. BenchStore prepares a bitmap, planes and backup before the timed loop, so that
 * each step can run by itself and be repeated. Registration happens during static initialization,
 * before the main in BenchMain.cpp runs the benchmarks and prints the ratios.
 */
#include "BenchMain.h"
#include "MemcpyBaseline.h"

#include <ChannelPlanes.h>
#include <Graphics.h>
#include <PlaneStoreGuard.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The store on one bitmap serving as both views.
class BenchStore : public ChannelPlaneStore {
public:
    explicit BenchStore(int side)
    {
        bitmap.SetSize(side, side);
        // memset keeps the low byte of y, so row 300 is filled with 44 and the pattern repeats
        // every 256 rows.
        for (int y = 0; y < side; ++y)
            std::memset(bitmap.ScanLine(y), y, static_cast<std::size_t>(bitmap.RowBytes()));
        AllocatePlanesForSource();
        ReadPlanesFromView(1);
        // RestoreFromBackup is timed alone, so the backup must already be there.
        SaveBackup();
    }
    TBitmap bitmap;

protected:
    std::int32_t SourceViewWidth() override { return bitmap.Width(); }
    std::int32_t SourceViewHeight() override { return bitmap.Height(); }
    // The view number is ignored: reading view 1 and writing view 2 reach the same rows.
    std::uint8_t* ViewScanLine(std::int32_t, std::int32_t y) override { return bitmap.ScanLine(y); }
    // Nothing is painted, so the times cover the transfer alone.
    void RefreshView(std::int32_t) override {}

private:
    PlaneStoreGuard planes_{*this};
};

template <void (ChannelPlaneStore::*Operation)(std::int32_t), std::int32_t View>
void Transfer(benchmark::State& state)
{
    BenchStore store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        (store.*Operation)(View);
        // Makes the compiler treat the written memory as used, so that it cannot drop the work
        // being timed.
        benchmark::ClobberMemory();
    }
    SetPixelBytes(state);
}

template <void (ChannelPlaneStore::*Operation)()>
void Copy(benchmark::State& state)
{
    BenchStore store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        (store.*Operation)();
        benchmark::ClobberMemory();
    }
    SetPixelBytes(state);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    // The repetitions supply the median that MedianReporter collects for the ratios.
    benchmark->Arg(1024)->Arg(4096)->Arg(8192)->Repetitions(7)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Memcpy", MemcpyOfPixelBytes)->Apply(Sizes);
    benchmark::RegisterBenchmark("ReadPlanesFromView", Transfer<&ChannelPlaneStore::ReadPlanesFromView, 1>)->Apply(Sizes);
    benchmark::RegisterBenchmark("WritePlanesToView", Transfer<&ChannelPlaneStore::WritePlanesToView, 2>)->Apply(Sizes);
    benchmark::RegisterBenchmark("SaveBackup", Copy<&ChannelPlaneStore::SaveBackup>)->Apply(Sizes);
    benchmark::RegisterBenchmark("RestoreFromBackup", Copy<&ChannelPlaneStore::RestoreFromBackup>)->Apply(Sizes);
    // These labels must equal the names registered above, or no ratio line is printed for them.
    for (const char* operation : {"ReadPlanesFromView", "SaveBackup", "RestoreFromBackup", "WritePlanesToView"})
        ReportRatio(operation, "Memcpy");
    return true;
}();

} // namespace
