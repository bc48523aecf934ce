// Zooming both views of the program's window on an 8192 x 8192 picture, on
// Qt's offscreen platform: from the wheel event to the end of both views'
// first paints, right after an open and right after a filter, and after a
// filter to the end of the exact paint that follows a coarser first one,
// beside memcpy of the bytes the two views show. Then the comparison window
// at 3840 x 2160: one redraw in each of its ways to look, at each scale from
// its fit scale up. The aim is the worst of the repetitions within a frame at
// 60 Hz, 16 ms.
//
//     build/bench/zoom_bench

#include "BenchMain.h"

#include <PatternedBitmap.h>
#include <PlaneStoreGuard.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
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
    QWidget& Top() { return *top_; }

    // Ctrl and the wheel over the result view, `notches` away from oneself,
    // and both views' paints.
    void ZoomDrawn(int notches)
    {
        const QPoint at(128, 128);
        QWheelEvent wheel(at, views_[1]->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(views_[1], &wheel);
        views_[0]->repaint();
        views_[1]->repaint();
    }

    // The same, and every event after it: the exact paints that follow
    // coarser first ones.
    void Zoom(int notches)
    {
        ZoomDrawn(notches);
        Settle();
    }

    static void Settle()
    {
        for (int pass = 0; pass < 3; ++pass)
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
        TimeOne(state, [&] { window.ZoomDrawn(zoom - StartOf(zoom)); });
        OpenedWindow::Settle();
    }
}

OpenedWindow& WindowOfTheRun()
{
    static OpenedWindow* const window = new OpenedWindow;
    return *window;
}

// How much of a zoom after a filter is timed.
enum class Until { FirstPaint, ExactPaint };

// Each repetition runs "b/w" at the step's start, so that the result view's
// pixels have just changed.
template <Until until>
void ZoomAfterFilter(benchmark::State& state)
{
    OpenedWindow& window = WindowOfTheRun();
    const int zoom = static_cast<int>(state.range(0));
    for (auto _ : state) {
        window.Zoom(StartOf(zoom));
        window.Form().Button1Click(nullptr);
        QApplication::processEvents();
        TimeOne(state, [&] {
            if (until == Until::FirstPaint)
                window.ZoomDrawn(zoom - StartOf(zoom));
            else
                window.Zoom(zoom - StartOf(zoom));
        });
        OpenedWindow::Settle();
        // Back to 1:1 for the next repetition.
        window.Zoom(-zoom);
    }
}

// The largest screen the comparison window is drawn on.
const QSize kLargeScreen(3840, 2160);
// 8192 fits each half of it at 1/8.
constexpr int kComparisonFitZoom = -3;

// The comparison window at `kLargeScreen`, opened with F2, its keys pressed
// to `mode` ("1", "2", "3") and zoomed from its fit scale to `zoom`.
QWidget& ComparisonAt(const char* mode, int zoom)
{
    OpenedWindow& window = WindowOfTheRun();
    window.Zoom(-16);
    QWidget* comparison = window.Top().findChild<QWidget*>(QStringLiteral("Comparison"));
    if (!comparison) {
        QTest::keyClick(&window.Top(), Qt::Key_F2);
        comparison = window.Top().findChild<QWidget*>(QStringLiteral("Comparison"));
        comparison->resize(kLargeScreen);
    }
    QTest::keyClick(comparison, mode[0]);
    const auto wheel = [comparison](int notches) {
        const QPoint at(960, 1080);
        QWheelEvent event(at, comparison->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(comparison, &event);
    };
    wheel(-16);
    wheel(zoom - kComparisonFitZoom);
    // What the scale takes is made by the first drawing.
    comparison->repaint();
    OpenedWindow::Settle();
    return *comparison;
}

void ComparisonRedraw(benchmark::State& state, const char* mode)
{
    QWidget& comparison = ComparisonAt(mode, static_cast<int>(state.range(0)));
    for (auto _ : state)
        TimeOne(state, [&] { comparison.repaint(); });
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

void Measured(benchmark::internal::Benchmark* benchmark, std::initializer_list<int> zooms)
{
    for (const int zoom : zooms)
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
    const std::initializer_list<int> viewZooms = {kFitZoom, -3, -1, 0, 4};
    Measured(benchmark::RegisterBenchmark("ZoomAfterOpen", ZoomAfterOpen), viewZooms);
    Measured(benchmark::RegisterBenchmark("ZoomAfterFilter", ZoomAfterFilter<Until::FirstPaint>), viewZooms);
    Measured(benchmark::RegisterBenchmark("ZoomAfterFilterExact", ZoomAfterFilter<Until::ExactPaint>), viewZooms);
    Measured(benchmark::RegisterBenchmark("MemcpyOfShownBytes", MemcpyOfShownBytes), viewZooms);
    ReportRatio("ZoomAfterOpen", "MemcpyOfShownBytes");
    ReportRatio("ZoomAfterFilter", "MemcpyOfShownBytes");
    // The argument is again the zoom; the window's fit scale is the lowest.
    const std::initializer_list<int> comparisonZooms = {kComparisonFitZoom, -2, -1, 0, 4};
    Measured(benchmark::RegisterBenchmark("ComparisonSideBySide", ComparisonRedraw, "1"), comparisonZooms);
    Measured(benchmark::RegisterBenchmark("ComparisonOnePicture", ComparisonRedraw, "2"), comparisonZooms);
    Measured(benchmark::RegisterBenchmark("ComparisonDifference", ComparisonRedraw, "3"), comparisonZooms);
    return true;
}();

} // namespace
