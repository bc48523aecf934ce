// A parameter's slider as a person drags it: the real window under Xvfb, on
// Qt's own platform for the display, with a 4000 x 3000 picture opened and
// "4" pressed on an operation of one tuned parameter, then the slider moved
// step by step, each timed from the slider's value change to the end of the
// repaint of the result view (and of the comparison window, where it is
// open at its fit scale). Beside each step, the run's own time in the
// runner; their difference is what a step costs beyond the run. Two
// operations: the tuned gamma of docs/parameters.md, by a table, and the
// README's 3 x 3 box blur with its blue channel marked by a parameter. Run
// by hand, under Xvfb: DISPLAY=:N build/bench/slider_loop.

#include "HandTimed.h"
#include "OptimisedLoads.h"

#include <OperationWatch.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>
#include <WindowTesting.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kSteps = 50;

std::string FileOfTheTree(const char* name)
{
    std::ifstream file(std::string(BENCH_OPERATIONS_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    text.replace(text.find(what), what.size(), with);
}

// The README's blur, its blue channel marked by the parameter "mark".
std::string MarkedBlur()
{
    std::string blur = FileOfTheTree("Blur.cpp");
    Replace(blur, "{\n    ForEachPixelInParallel", "{\n    const int mark = Parameter(\"mark\", 0, 255, 0);\n"
                                                  "    ForEachPixelInParallel");
    Replace(blur, "[](const auto& source", "[mark](const auto& source");
    Replace(blur, "blue = mean(0)", "blue = mean(0) ^ mark");
    return blur;
}

struct Series {
    const char* name;
    std::string file;
    const char* parameter;
    // The slider's position at each step: all new.
    std::function<int(int step)> position;
};

void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Counts the paints of a widget once each has ended.
class Paints : public QObject {
public:
    explicit Paints(QWidget* widget) : widget_(widget)
    {
        if (widget_)
            widget_->installEventFilter(this);
    }
    ~Paints() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    int Ended() const { return ended_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != widget_ || event->type() != QEvent::Paint)
            return false;
        widget_->removeEventFilter(this);
        static_cast<QObject*>(widget_)->event(event);
        widget_->installEventFilter(this);
        ++ended_;
        return true;
    }

private:
    QWidget* widget_;
    int ended_ = 0;
};

QWidget* TopLevel(const char* objectName)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == objectName)
            return window;
    return nullptr;
}

QSlider* SliderOf(const char* parameter)
{
    QWidget* window = TopLevel("Parameters");
    if (!window)
        return nullptr;
    for (QSlider* slider : window->findChildren<QSlider*>())
        if (slider->accessibleName() == parameter)
            return slider;
    return nullptr;
}

enum class Comparison { Closed, Open };

void Measure(const TemporaryFolder& folder, const Series& series, Comparison comparison)
{
    const fs::path operations = folder.Path() / (std::to_string(std::time(nullptr)) + series.parameter);
    fs::create_directories(operations);
    std::ofstream(operations / "Button4.cpp") << "// " << ::getpid() << "\n" << series.file;
    int loads = 0;
    Form1->OperationWatch = TOperationWatch::Start(operations.c_str(), Form1->OperationFiles(), ProgramBuildFolder(),
                                                   OwnOperationsFolder(), *Form1,
                                                   CountingOptimisedLoads(Form1->OperationEvents(), loads));
    WaitUntil([&] { return loads == 1 && !RunnerAtWork(); });
    Form1->Button4Click(nullptr);
    WaitUntil([&] { return !RunnerAtWork() && SliderOf(series.parameter); });
    if (comparison == Comparison::Open && !TopLevel("Comparison")) {
        QTest::keyClick(Window(), Qt::Key_F2);
        WaitUntil([] { return TopLevel("Comparison") != nullptr; });
    }
    QSlider* slider = SliderOf(series.parameter);
    const Paints resultPaints(ControlWidget("Image2"));
    const Paints comparisonPaints(TopLevel("Comparison"));
    std::vector<double> steps, runs, beyond;
    slider->setSliderDown(true);
    for (int step = 0; step < kSteps; ++step) {
        const int result = resultPaints.Ended();
        const int compared = comparisonPaints.Ended();
        QElapsedTimer clock;
        clock.start();
        slider->setSliderPosition(series.position(step));
        WaitUntil([&] {
            return resultPaints.Ended() > result
                   && (comparison == Comparison::Closed || comparisonPaints.Ended() > compared);
        });
        steps.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        runs.push_back(Form1->LiveOperations[0].RunnerSeconds * 1e3);
        beyond.push_back(steps.back() - runs.back());
    }
    slider->setSliderDown(false);
    WaitUntil([] { return !RunnerAtWork(); });
    if (QWidget* opened = TopLevel("Comparison"))
        opened->close();
    std::printf("%s, %d x %d%s, median of %d steps: step %.1f ms, run in the runner %.1f ms, beyond the run %.1f ms "
                "(load average %s)\n",
                series.name, kWidth, kHeight,
                comparison == Comparison::Open ? ", comparison window open at its fit scale" : "", kSteps,
                Median(steps), Median(runs), Median(beyond), LoadAverage().c_str());
    std::fflush(stdout);
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "slider_loop runs under an X server: DISPLAY=:N build/bench/slider_loop\n");
        return 2;
    }
    const TemporaryFolder folder;
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    const Series gamma{"gamma by a table", FileOfTheTree("Gamma.cpp"), "gamma",
                       [](int step) { return 200 + 7 * step; }};
    const Series blur{"3 x 3 blur", MarkedBlur(), "mark", [](int step) { return 1 + step; }};
    QTimer::singleShot(0, [&] {
        const fs::path picture = folder.Path() / "picture.bmp";
        PatternedBitmap(kWidth, kHeight).SaveToFile(picture.c_str());
        Form1->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
        Form1->ButtonOpenClick(nullptr);
        Form1->RunOperationsIn(PIASKOWNICA_RUNNER);
        Measure(folder, gamma, Comparison::Closed);
        Measure(folder, gamma, Comparison::Open);
        Measure(folder, blur, Comparison::Closed);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "Form1")
                window->close();
    });
    Application->Run();
    return 0;
}
