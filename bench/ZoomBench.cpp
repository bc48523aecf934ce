// Zooming both views of the program's window on an 8192 x 8192 picture, on
// Qt's offscreen platform: from the wheel event to the end of both views'
// paints, right after an open and right after a filter, beside memcpy of the
// bytes the two views show. The aim is the worst of the repetitions within a
// frame at 60 Hz, 16 ms.
//
//     build/bench/zoom_bench

#include "BenchMain.h"

#include <PatternedBitmap.h>
#include <PlaneStoreGuard.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8192;
// The 256 x 256 inside of each of the two panels.
constexpr std::size_t kShownBytes = 2 * 3 * 256 * 256;
// 8192 fits the view at 1/32.
constexpr int kFitZoom = -5;

// What the run needs once, before its first window: Qt on its offscreen
// platform (`make bench` runs without a display) and the picture's file,
// whose path this gives.
const std::string& SetUpRun()
{
    static const TemporaryFolder folder;
    static const std::string file = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Application->Initialize();
        const std::string path = (folder.Path() / "picture.bmp").string();
        PatternedBitmap(kSide, kSide).SaveToFile(path.c_str());
        return path;
    }();
    return file;
}

// The program's window shown with the picture open; its planes are released
// before it goes, as closing it does.
class OpenedWindow {
    // First, so that the run is set up before the window is made.
    const std::string& picture_ = SetUpRun();
    std::unique_ptr<TForm1> form_;
    PlaneStoreGuard planes_;

public:
    OpenedWindow() : form_(new TForm1(Application)), planes_(*form_)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("Form1") && !widget->isVisible())
                top_ = widget;
        top_->show();
        form_->OpenPictureDialog1->ConfirmNextExecute(picture_.c_str());
        form_->ButtonOpenClick(nullptr);
        QApplication::processEvents();
        views_[0] = top_->findChild<QWidget*>(QStringLiteral("Image1"));
        views_[1] = top_->findChild<QWidget*>(QStringLiteral("Image2"));
    }

    TForm1& Form() { return *form_; }

    // Ctrl and the wheel over the result view, `notches` away from oneself,
    // and every event up to the end of both views' paints.
    void Zoom(int notches)
    {
        const QPoint at(128, 128);
        QWheelEvent wheel(at, views_[1]->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(views_[1], &wheel);
        QApplication::processEvents();
    }

private:
    QWidget* top_ = nullptr;
    QWidget* views_[2] = {};
};

// The step that is timed ends at `zoom`: from 1:1, where a picture opens, in
// one turn of the wheel; to 1:1 itself from 1/2, which draws from the
// picture's rows as 1:1 does.
int StartOf(int zoom)
{
    return zoom == 0 ? -1 : 0;
}

template <class Step>
void TimeOne(benchmark::State& state, Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Each repetition opens the picture in a new window, whose views keep nothing
// of it yet.
void ZoomAfterOpen(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OpenedWindow window;
        window.Zoom(StartOf(zoom));
        TimeOne(state, [&] { window.Zoom(zoom - StartOf(zoom)); });
    }
}

// One window for the run; each repetition runs "b/w" at the step's start, so
// that the result view's pixels have just changed.
void ZoomAfterFilter(benchmark::State& state)
{
    static OpenedWindow* const window = new OpenedWindow;
    const int zoom = static_cast<int>(state.range(0));
    for (auto _ : state) {
        window->Zoom(StartOf(zoom));
        window->Form().Button1Click(nullptr);
        QApplication::processEvents();
        TimeOne(state, [&] { window->Zoom(zoom - StartOf(zoom)); });
        // Back to 1:1 for the next repetition.
        window->Zoom(-zoom);
    }
}

void MemcpyOfShownBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kShownBytes, 1), to(kShownBytes, 2);
    for (auto _ : state)
        TimeOne(state, [&] {
            std::memcpy(to.data(), from.data(), kShownBytes);
            benchmark::ClobberMemory();
        });
}

void Measured(benchmark::internal::Benchmark* benchmark)
{
    for (const int zoom : {kFitZoom, -3, -1, 0, 4})
        benchmark->Arg(zoom);
    benchmark->Iterations(1)
        ->Repetitions(20)
        ->ReportAggregatesOnly()
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

const bool registered = [] {
    // The argument is the zoom the step ends at: 2 to its power is the scale.
    Measured(benchmark::RegisterBenchmark("ZoomAfterOpen", ZoomAfterOpen));
    Measured(benchmark::RegisterBenchmark("ZoomAfterFilter", ZoomAfterFilter));
    Measured(benchmark::RegisterBenchmark("MemcpyOfShownBytes", MemcpyOfShownBytes));
    ReportRatio("ZoomAfterOpen", "MemcpyOfShownBytes");
    ReportRatio("ZoomAfterFilter", "MemcpyOfShownBytes");
    return true;
}();

} // namespace
