// The window's commands on a large picture, end to end through TForm1 on Qt's
// offscreen platform, each beside the memory or file traffic that it cannot
// do without, measured in the same run.

#include "BenchMain.h"
#include "FileWriteBound.h"
#include "TemporaryCopy.h"

#include <Histogram.h>
#include <OperationRunner.h>
#include <ParallelRows.h>
#include <PatternedBitmap.h>
#include <PlaneStoreGuard.h>
#include <ExampleOperations.h>
#include <Unit1.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Saved pictures land beside the program: before main, this program runs
// its copy in a temporary folder with the same arguments and ends as it does.
// The copy runs the repetitions of all benchmarks in a random order, so that
// a command and its bound meet the same load on a shared machine.
const bool runningAsCopy = [] {
    if (RunningAsTemporaryCopy())
        return true;
    ::setenv("BENCHMARK_ENABLE_RANDOM_INTERLEAVING", "true", 0);
    int exitCode = 0;
    {
        const TemporaryProgramFolder folder;
        exitCode = folder.Run(OwnArguments()).exitCode;
    }
    std::_Exit(exitCode);
}();

constexpr int kSide = 8192;
// The picture of the press-to-screen comparison.
constexpr int kPressSide = 1024;

std::size_t PixelBytes(const benchmark::State& state)
{
    return 3 * static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(0));
}

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

void StartQt()
{
    static const bool started = [] {
        // `make bench` runs this without a display.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Application->Initialize();
        return true;
    }();
    (void)started;
}

// A 24-bit BMP file of side x side pixels, written once per run into the
// program's temporary folder and read from the page cache from then on.
fs::path PictureFile(int side = kSide)
{
    const fs::path path = ProgramFolder() / ("picture-" + std::to_string(side) + ".bmp");
    if (!fs::exists(path))
        PatternedBitmap(side, side).SaveToFile(path.c_str());
    return path;
}

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Times only what `Time` is given, so that each iteration's preparation and
// clearing up stay outside (the benchmarks use manual time), and counts the
// page faults in it: a first open has to fault in every page it writes.
class IterationTimer {
public:
    explicit IterationTimer(benchmark::State& state) : state_(state) {}
    ~IterationTimer()
    {
        state_.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults_),
                                                            benchmark::Counter::kAvgIterations);
    }

    template <class Measured>
    void Time(Measured&& measured)
    {
        const long faultsBefore = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        measured();
        const auto end = std::chrono::steady_clock::now();
        faults_ += MinorFaults() - faultsBefore;
        state_.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }

private:
    benchmark::State& state_;
    long faults_ = 0;
};

// Memory that the system took back a while ago costs several times more to
// take again than memory given back just now (measured here: writing a new
// 200 MB file takes 60 ms right after the last one was removed, 250 to 550 ms
// two seconds or more later; a host gathers up a virtual machine's free
// pages). So the benchmarks that take new memory start each repetition with
// one round untimed, and a command and its bound take memory alike.
// `round(time)` does one round and passes what it measures to `time`.
template <class Round>
void WithWarmUp(benchmark::State& state, Round round)
{
    round([](auto&& measured) { measured(); });
    IterationTimer timer(state);
    for (auto _ : state)
        round([&](auto&& measured) { timer.Time(measured); });
}

// How a bound moves its bytes: on one core, as the commands did before they
// split their loops, or split over the threads the commands may use.
enum class Threads { One, Split };

// `move(offset, count)` over bytes 0..bytes-1, in blocks of 64 kB split over
// the threads when so asked, or in one call on this thread.
template <class Move>
void MoveBytes(Threads threads, std::size_t bytes, Move move)
{
    constexpr std::size_t kBlock = std::size_t{64} << 10;
    if (threads == Threads::One)
        return move(0, bytes);
    const auto blocks = static_cast<std::int64_t>((bytes + kBlock - 1) / kBlock);
    ForEachRowRangeInParallel(blocks, bytes, [&](std::int64_t begin, std::int64_t end) {
        const std::size_t from = static_cast<std::size_t>(begin) * kBlock;
        move(from, std::min(bytes, static_cast<std::size_t>(end) * kBlock) - from);
    });
}

// Memory new from the system, none of its pages in memory yet.
class FreshMemory {
public:
    explicit FreshMemory(std::size_t bytes)
        : bytes_(bytes),
          data_(static_cast<std::uint8_t*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (data_ == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~FreshMemory() { ::munmap(data_, bytes_); }
    FreshMemory(const FreshMemory&) = delete;
    FreshMemory& operator=(const FreshMemory&) = delete;

    std::uint8_t* data() const { return data_; }

private:
    std::size_t bytes_;
    std::uint8_t* data_;
};

// Counts the paint events that a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The program's window, new and shown, so that its views paint as on a
// screen; its planes are released before it goes, as closing it does.
class ShownWindow {
    // First, so that the window is made before the members below and goes
    // after its planes.
    std::unique_ptr<TForm1> owned_;
    PlaneStoreGuard planes_;

public:
    ShownWindow() : owned_(new TForm1(Application)), planes_(*owned_), form(owned_.get()), topLevel(NewTopLevel())
    {
        topLevel->show();
        QApplication::processEvents();
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    // "&open" with the picture confirmed in the dialog, and the paints that
    // it leaves pending.
    void Open(const fs::path& picture)
    {
        form->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
        form->ButtonOpenClick(nullptr);
        QApplication::processEvents();
    }

    TForm1* const form;
    QWidget* const topLevel;

private:
    // The top-level widget of the form just built: the one Form1 not yet shown.
    static QWidget* NewTopLevel()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("Form1") && !widget->isVisible())
                return widget;
        return nullptr;
    }
};

// One window with the picture open, for the commands that need one; they
// leave it as they found it. It lives as long as the program.
ShownWindow& OpenedWindow()
{
    static ShownWindow* const window = [] {
        StartQt();
        auto* opened = new ShownWindow;
        opened->Open(PictureFile());
        return opened;
    }();
    return *window;
}

// A window with the 1024² picture open and the invert loaded on "4" in the
// program's runner, the result view following "4".
ShownWindow& WindowWithInvertOnFour()
{
    static ShownWindow* const window = [] {
        StartQt();
        auto* opened = new ShownWindow;
        opened->Open(PictureFile(kPressSide));
        opened->form->RunOperationsIn(PIASKOWNICA_RUNNER);
        opened->form->LoadBuiltOperations(INVERT_ON_FOUR_FOLDER);
        while (!opened->form->LiveOperations[0].Operation)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return opened;
    }();
    return *window;
}

// Runs the events until the runner has answered what was asked of it: its
// progress window, there from the request to the answer, has gone.
void UntilTheRunnerHasAnswered()
{
    const auto waiting = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWidget* window) { return window->objectName() == "readingProgress"; });
    };
    while (waiting())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The result view shows another result than the press or filter that
// follows gives, so that each gives a change of the result, which it keeps
// as the result before, rather than the same bytes again, which it leaves.
void ResultShownBefore(TForm1& form)
{
    form.Image2->Picture->GetBitmap()->ScanLine(0)[0] ^= 1;
}

// A press that reaches the screen: the handler, the runner's answer where
// there is one, which repaints the result view, and the events it left.
void PressUntilShown(benchmark::State& state, TForm1& form, const std::function<void()>& press)
{
    IterationTimer timer(state);
    for (auto _ : state) {
        ResultShownBefore(form);
        timer.Time([&] {
            press();
            UntilTheRunnerHasAnswered();
            QApplication::processEvents();
        });
    }
}

// "4" with the invert in the runner, against the same invert built in as a
// filter, from the press to the result on the screen.
void PressFourInvert(benchmark::State& state)
{
    ShownWindow& window = WindowWithInvertOnFour();
    PressUntilShown(state, *window.form, [&] { window.form->Button4Click(nullptr); });
}

void FilterInvert(benchmark::State& state)
{
    ShownWindow& window = WindowWithInvertOnFour();
    PressUntilShown(state, *window.form,
                    [&] { window.form->RunFilterCycle(InvertExample, window.form->Button1); });
}

// The operation that does nothing as "4" in `runner`, loaded.
void LoadNothingOnFour(TOperationRunner& runner)
{
    runner.Load(0, {"nothing", "Button4Operation", "4", NOTHING_ON_FOUR, "optimised"},
                TOperationRunner::Into::RunnerAsItIs,
                [](const TOperationRunner::Answer<TOperationRunner::Found>& answer) { answer.Get(); });
    UntilTheRunnerHasAnswered();
}

// A run of "4" in `runner`, to its answer.
void RunFour(TOperationRunner& runner)
{
    runner.Run(0, {}, TOperationRunner::Asked::ByPress, [](const TOperationRunner::Answer<TOperationRunner::Rows>& answer) {
        benchmark::DoNotOptimize(answer.Get().Planes());
    });
    UntilTheRunnerHasAnswered();
}

// A run in the runner of an operation that does nothing, on the opened
// picture: the request, the working planes made from the source, the answer.
// One runner for the whole run, as the program keeps one from press to press.
void RunnerOverhead(benchmark::State& state)
{
    static TOperationRunner* const runner = [] {
        ShownWindow& window = OpenedWindow();
        auto* started = new TOperationRunner(PIASKOWNICA_RUNNER);
        started->TakePicture(window.form->Backup, window.form->PlaneWidth, window.form->PlaneHeight);
        LoadNothingOnFour(*started);
        return started;
    }();
    IterationTimer timer(state);
    for (auto _ : state)
        timer.Time([&] { RunFour(*runner); });
}

// The first press of "4" after an open, with an operation that does nothing:
// the picture handed to the runner in new shared planes, and the run. Each
// round has a runner of its own, started with the module loaded beforehand
// and ended afterwards, so that no picture before it is given back inside.
void RunnerFirstPress(benchmark::State& state)
{
    ShownWindow& window = OpenedWindow();
    WithWarmUp(state, [&](auto time) {
        TOperationRunner runner(PIASKOWNICA_RUNNER);
        LoadNothingOnFour(runner);
        time([&] {
            runner.TakePicture(window.form->Backup, window.form->PlaneWidth, window.form->PlaneHeight);
            RunFour(runner);
        });
    });
}

// Open as a person's one open per run: a new window, its planes and bitmaps
// all new. What the last iteration gave back to the heap goes back to the
// system first, so that every page is touched for the first time here too.
void Open(benchmark::State& state)
{
    StartQt();
    const fs::path& picture = PictureFile();
    WithWarmUp(state, [&](auto time) {
        ShownWindow window;
        ::malloc_trim(0);
        time([&] { window.Open(picture); });
        if (!window.form->PlanesAllocated)
            state.SkipWithError("The picture did not open.");
    });
}

// Buffers of the picture's pixel bytes, new from the system and written once:
// for an open four, the source bitmap, the planes, the backup and the result
// copy; for a first press two, the shared source and working planes.
template <int Buffers, Threads threads>
void FreshPictureWrites(benchmark::State& state)
{
    const std::size_t bytes = PixelBytes(state);
    WithWarmUp(state, [&](auto time) {
        std::optional<FreshMemory> buffers[Buffers];
        time([&] {
            for (std::optional<FreshMemory>& buffer : buffers) {
                buffer.emplace(bytes);
                std::uint8_t* data = buffer->data();
                MoveBytes(threads, bytes, [data](std::size_t at, std::size_t count) { std::memset(data + at, 1, count); });
            }
            benchmark::ClobberMemory();
        });
    });
}

// A filter button on an opened picture: its operation, the planes into the
// result view with the view's repaint, and the restore from the backup.
template <void (TForm1::*Click)(TObject*)>
void FilterCycle(benchmark::State& state)
{
    ShownWindow& window = OpenedWindow();
    const PaintCounter resultPaints(window.topLevel->findChild<QWidget*>(QStringLiteral("Image2")));
    IterationTimer timer(state);
    for (auto _ : state) {
        ResultShownBefore(*window.form);
        timer.Time([&] {
            (window.form->*Click)(nullptr);
            QApplication::processEvents();
        });
    }
    state.counters["result_paints"] =
        benchmark::Counter(static_cast<double>(resultPaints.paints), benchmark::Counter::kAvgIterations);
}

// Two buffers of three times the picture's pixel bytes, from and to, written
// once and kept for the whole run.
std::pair<const std::uint8_t*, std::uint8_t*> MemcpyBuffers(std::size_t pixelBytes)
{
    static const std::pair<const std::uint8_t*, std::uint8_t*> buffers = [pixelBytes] {
        auto* from = new std::uint8_t[3 * pixelBytes];
        auto* to = new std::uint8_t[3 * pixelBytes];
        std::memset(from, 1, 3 * pixelBytes);
        std::memset(to, 2, 3 * pixelBytes);
        return std::pair<const std::uint8_t*, std::uint8_t*>{from, to};
    }();
    return buffers;
}

// memcpy of Numerator / Denominator times the picture's pixel bytes, between
// buffers that are already in memory.
template <std::size_t Numerator, std::size_t Denominator, Threads threads>
void MemcpyOfPixelBytes(benchmark::State& state)
{
    static_assert(Numerator <= 3 * Denominator);
    const auto [from, to] = MemcpyBuffers(PixelBytes(state));
    const std::size_t bytes = PixelBytes(state) * Numerator / Denominator;
    IterationTimer timer(state);
    for (auto _ : state) {
        timer.Time([&] {
            MoveBytes(threads, bytes, [from, to](std::size_t at, std::size_t count) {
                std::memcpy(to + at, from + at, count);
            });
        });
        benchmark::ClobberMemory();
    }
}

// The histograms of a pair of side x side pictures, as the comparison window
// counts them: the whole of both, across the cores.
void HistogramOfAPair(benchmark::State& state)
{
    const auto side = static_cast<int>(state.range(0));
    const std::size_t bytes = PixelBytes(state);
    static const std::vector<std::uint8_t> pictures = [bytes] {
        // Values of a photo's variety rather than one flat value.
        std::vector<std::uint8_t> values(2 * bytes);
        std::uint32_t seed = 1;
        for (std::uint8_t& value : values) {
            seed = seed * 1103515245 + 12345;
            value = static_cast<std::uint8_t>(seed >> 16);
        }
        return values;
    }();
    IterationTimer timer(state);
    for (auto _ : state) {
        timer.Time([&] {
            for (const std::uint8_t* picture : {pictures.data(), pictures.data() + bytes})
                benchmark::DoNotOptimize(CountChannels({picture, 3 * std::int64_t{side}, side, side}));
        });
    }
}

void RemoveSavedPictures()
{
    for (const fs::directory_entry& entry : fs::directory_iterator(ProgramFolder()))
        if (entry.path().filename().string().starts_with("Image-"))
            fs::remove(entry.path());
}

// "&save" of the result view after an open, into the program's folder.
void Save(benchmark::State& state)
{
    ShownWindow& window = OpenedWindow();
    WithWarmUp(state, [&](auto time) {
        time([&] {
            window.form->ButtonSaveClick(nullptr);
            QApplication::processEvents();
        });
        RemoveSavedPictures();
    });
}

// The bytes of the saved file written to a new file in the same folder and
// flushed to the disk with that folder, as a save does.
void FileWriteAndFlush(benchmark::State& state)
{
    const std::size_t bytes = 54 + PixelBytes(state);
    const auto contents = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    std::memset(contents.get(), 3, bytes);
    const fs::path file = ProgramFolder() / "written.bmp";
    WithWarmUp(state, [&](auto time) {
        time([&] {
            if (!WriteAndFlush(file, contents.get(), bytes))
                state.SkipWithError("The file could not be written.");
        });
        fs::remove(file);
    });
}

void Measured(benchmark::internal::Benchmark* benchmark, int iterations, int side = kSide)
{
    benchmark->Arg(side)
        ->Iterations(iterations)
        ->Repetitions(15)
        ->ReportAggregatesOnly()
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

const bool registered = [] {
    (void)runningAsCopy;
    // Each command beside its bound split over the same threads, and beside
    // the bound on one core that it met before its loops were split.
    Measured(benchmark::RegisterBenchmark("Open", Open), 1);
    Measured(benchmark::RegisterBenchmark("FreshPictureWrites", FreshPictureWrites<4, Threads::One>), 1);
    Measured(benchmark::RegisterBenchmark("FreshPictureWritesSplit", FreshPictureWrites<4, Threads::Split>), 1);
    // b/w copies two planes and purple one; each then joins the three into
    // the result bitmap and restores three from the backup.
    Measured(benchmark::RegisterBenchmark("FilterCycleBlackWhite", FilterCycle<&TForm1::Button1Click>), 3);
    Measured(benchmark::RegisterBenchmark("Memcpy2.5xPixels", MemcpyOfPixelBytes<5, 2, Threads::One>), 3);
    Measured(benchmark::RegisterBenchmark("Memcpy2.5xPixelsSplit", MemcpyOfPixelBytes<5, 2, Threads::Split>), 3);
    Measured(benchmark::RegisterBenchmark("FilterCyclePurple", FilterCycle<&TForm1::Button2Click>), 3);
    Measured(benchmark::RegisterBenchmark("Memcpy2.33xPixels", MemcpyOfPixelBytes<7, 3, Threads::One>), 3);
    Measured(benchmark::RegisterBenchmark("Memcpy2.33xPixelsSplit", MemcpyOfPixelBytes<7, 3, Threads::Split>), 3);
    // Beyond the operation, a run in the runner copies the source into the
    // working planes: against memcpy of all three planes.
    Measured(benchmark::RegisterBenchmark("RunnerOverhead", RunnerOverhead), 3);
    Measured(benchmark::RegisterBenchmark("MemcpyPixelsSplit", MemcpyOfPixelBytes<1, 1, Threads::Split>), 3);
    // The first run after an open writes the six shared planes' pages, which
    // are new: against writing as many fresh pages across the cores.
    Measured(benchmark::RegisterBenchmark("RunnerFirstPress", RunnerFirstPress), 1);
    Measured(benchmark::RegisterBenchmark("FreshSharedPlanesWritesSplit", FreshPictureWrites<2, Threads::Split>), 1);
    Measured(benchmark::RegisterBenchmark("PressFourInvert", PressFourInvert), 5, kPressSide);
    Measured(benchmark::RegisterBenchmark("FilterInvert", FilterInvert), 5, kPressSide);
    // The comparison window's histograms of a pair: against memcpy of both
    // pictures' bytes across the same threads.
    Measured(benchmark::RegisterBenchmark("Histogram", HistogramOfAPair), 3);
    Measured(benchmark::RegisterBenchmark("Memcpy2xPixelsSplit", MemcpyOfPixelBytes<2, 1, Threads::Split>), 3);
    Measured(benchmark::RegisterBenchmark("Save", Save), 2);
    Measured(benchmark::RegisterBenchmark("FileWriteAndFlush", FileWriteAndFlush), 2);
    // A save writes one file, whose writes the file system takes one at a
    // time (split over 15 threads, writing the file took 79 ms against 44 on
    // one): its bound on any number of threads is the write on one.
    struct Bounds {
        std::string command, sameThreads, oneCore;
    };
    const Bounds bounds[] = {{"Open", "FreshPictureWritesSplit", "FreshPictureWrites"},
                             {"FilterCycleBlackWhite", "Memcpy2.5xPixelsSplit", "Memcpy2.5xPixels"},
                             {"FilterCyclePurple", "Memcpy2.33xPixelsSplit", "Memcpy2.33xPixels"},
                             {"Save", "FileWriteAndFlush", "FileWriteAndFlush"}};
    for (const Bounds& bound : bounds) {
        ReportRatio(bound.command, bound.sameThreads);
        ReportRatio(bound.command, bound.oneCore, bound.command + "VsOneCore");
    }
    ReportRatio("RunnerOverhead", "MemcpyPixelsSplit");
    ReportRatio("RunnerFirstPress", "FreshSharedPlanesWritesSplit");
    ReportRatio("PressFourInvert", "FilterInvert");
    ReportRatio("Histogram", "Memcpy2xPixelsSplit");
    return true;
}();

} // namespace
