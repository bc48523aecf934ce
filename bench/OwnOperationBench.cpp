// The example operations of one's own alone, without the filter cycle,
// beside memcpy of the planes' bytes, beside the hand-written triple loop
// that the helper replaces and beside the blur written without a reach, all
// on planes already in memory, in one run.

#include "BenchMain.h"
#include "MemcpyBaseline.h"
#include "TemporaryCopy.h"

#include <ChannelPlanes.h>
#include <OpenedPicture.h>
#include <ExampleOperations.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef PIASKOWNICA_WITH_OPENCV
// The example's operation, built in under a name of its own.
void GaussianWithOpenCv(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                        std::int32_t height);
#endif

namespace {

// An operation and its memcpy must meet the same load on a shared machine,
// so their repetitions run interleaved in a random order. The library reads
// that setting from the environment before main, so the program starts once
// more with it set.
const bool interleaved = [] {
    constexpr const char* setting = "BENCHMARK_ENABLE_RANDOM_INTERLEAVING";
    if (std::getenv(setting))
        return true;
    ::setenv(setting, "true", 1);
    std::vector<std::string> arguments = OwnArguments();
    std::vector<char*> argv{const_cast<char*>("own_operation_bench")};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return false;  // without the new start, the repetitions run in turn
}();

// Working and backup planes of side x side pixels, filled with a varied
// picture; no views.
class Planes : public ChannelPlaneStore {
public:
    explicit Planes(std::int32_t side)
    {
        AllocatePlanes(side, side);
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < side; ++y)
                for (std::int32_t x = 0; x < side; ++x)
                    Plane[k][y][x] = static_cast<std::uint8_t>(x * 7 + y * 13 + k * 101);
        SaveBackup();
    }
    ~Planes() { FreePlanes(); }

protected:
    std::int32_t SourceViewWidth() override { return PlaneWidth; }
    std::int32_t SourceViewHeight() override { return PlaneHeight; }
    std::uint8_t* ViewScanLine(std::int32_t, std::int32_t) override { return nullptr; }
    void RefreshView(std::int32_t) override {}
};

std::int32_t Side(const benchmark::State& state)
{
    return static_cast<std::int32_t>(state.range(0));
}

#ifdef PIASKOWNICA_WITH_OPENCV

// Planes as the runner lays them out: each plane's rows one block, one
// after the other, which OpenCV's matrices take as they stand.
class PlanesInOneBlock {
public:
    explicit PlanesInOneBlock(std::int32_t side) : PlaneWidth(side), PlaneHeight(side)
    {
        const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        for (int k = 0; k < 6; ++k) {
            blocks_[k] = std::make_unique<std::uint8_t[]>(pixels);
            rows_[k].resize(static_cast<std::size_t>(side));
            for (std::int32_t y = 0; y < side; ++y) {
                rows_[k][static_cast<std::size_t>(y)] = blocks_[k].get() + static_cast<std::size_t>(y) * side;
                for (std::int32_t x = 0; x < side; ++x)
                    rows_[k][static_cast<std::size_t>(y)][x] = static_cast<std::uint8_t>(x * 7 + y * 13 + k % 3 * 101);
            }
            (k < 3 ? Plane[k] : Backup[k - 3]) = rows_[k].data();
        }
    }

    std::int32_t PlaneWidth;
    std::int32_t PlaneHeight;
    ChannelPlane Plane[3] = {};
    ChannelPlane Backup[3] = {};

private:
    std::unique_ptr<std::uint8_t[]> blocks_[6];
    std::vector<std::uint8_t*> rows_[6];
};
#endif

// The invert as a loop of one's own over plane[k][y][x], which ForEachPixel
// replaces.
void PlainLoopInvert(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                plane[k][y][x] = 255 - plane[k][y][x];
}

template <OperationWithSource* Operation, class PlanesOf = Planes>
void OwnOperation(benchmark::State& state)
{
    PlanesOf planes(Side(state));
    const OpenedPicture source(planes.Backup, planes.PlaneWidth, planes.PlaneHeight);
    for (auto _ : state) {
        Operation(planes.Plane, source, planes.PlaneWidth, planes.PlaneHeight);
        benchmark::ClobberMemory();
    }
    SetPixelBytes(state);
}

void Measured(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(8192)->Repetitions(7)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

const bool registered = [] {
    (void)interleaved;
    benchmark::RegisterBenchmark("Memcpy", MemcpyOfPixelBytes)->Apply(Measured);
    benchmark::RegisterBenchmark("MemcpySplit", MemcpyOfPixelBytesSplit)->Apply(Measured);
    benchmark::RegisterBenchmark("OwnOperationInvert", OwnOperation<InvertExample>)->Apply(Measured);
    benchmark::RegisterBenchmark("OwnOperationInvertInParallel", OwnOperation<InvertInParallelExample>)
        ->Apply(Measured);
    benchmark::RegisterBenchmark("OwnOperationGradient", OwnOperation<FadeFromLeftExample>)->Apply(Measured);
    benchmark::RegisterBenchmark("OwnOperationBlur", OwnOperation<BlurExample>)->Apply(Measured);
    benchmark::RegisterBenchmark("OwnOperationSobel", OwnOperation<SobelExample>)
        ->Apply(Measured);
    benchmark::RegisterBenchmark("PlainLoopInvert", OwnOperation<PlainLoopInvert>)->Apply(Measured);
    benchmark::RegisterBenchmark("BlurWithoutReach", OwnOperation<BlurWithoutReachExample>)->Apply(Measured);
    for (const char* operation : {"OwnOperationInvert", "OwnOperationGradient", "OwnOperationBlur", "OwnOperationSobel",
                                  "PlainLoopInvert", "BlurWithoutReach"})
        ReportRatio(operation, "Memcpy");
    // Beside memcpy split over the same threads, and beside memcpy on one core.
    ReportRatio("OwnOperationInvertInParallel", "MemcpySplit");
    ReportRatio("OwnOperationInvertInParallel", "Memcpy", "OwnOperationInvertInParallelVsOneCore");
#ifdef PIASKOWNICA_WITH_OPENCV
    // The row-by-row planes of the checked build, which WithMats copies, and
    // the runner's, which it does not.
    benchmark::RegisterBenchmark("GaussianWithOpenCvOnCopies", OwnOperation<GaussianWithOpenCv>)
        ->Apply(Measured);
    benchmark::RegisterBenchmark("GaussianWithOpenCv", OwnOperation<GaussianWithOpenCv, PlanesInOneBlock>)
        ->Apply(Measured);
    ReportRatio("GaussianWithOpenCvOnCopies", "GaussianWithOpenCv");
#endif
    return true;
}();

} // namespace
