// The live loop of one's own operation, as a person works it: the real window
// on Qt's offscreen platform with a 1024 x 1024 picture opened and "4"
// pressed, then a one-line change saved into operations/Button4.cpp (in a
// temporary folder) round after round, each timed from the file's new
// modification time to the end of the result view's paint. Four operations:
// the example 3 x 3 box blur, a 5 x 5 median with std::nth_element, a 19 x
// 19 Gaussian summed directly over its 361 pixels, slow to run, and the same
// Gaussian through OpenCV, each with its blue channel's result marked by the
// round's number so that each save shows. After each round the same file is compiled bare with the
// same commands, as a module, quick and optimised, so that the loop's own
// share beyond the quick compile, whose module shows first, shows in the same
// run. Run by hand: build/bench/live_loop.

#include "HandTimed.h"
#include "OptimisedLoads.h"

#include <BuildCommands.h>
#include <OperationWatch.h>
#include <PatternedBitmap.h>
#include <QtBridge.h>
#include <TemporaryFolder.h>
#include <Unit1.h>
#include <WindowTesting.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 1024;

struct Series {
    const char* name;
    // In examples/.
    const char* file;
    // The part of the file that the round's number marks, and what it
    // becomes, with %d for the number: the result's blue channel changed by
    // it at the first pixel at least.
    const char* marked;
    const char* markedAs;
    int rounds;
    BuildCommands::Headers headers = BuildCommands::Headers::Ours;
};

const Series kSeries[] = {
    {"blur", "Blur.cpp", "blue = mean(0)", "blue = mean(0) ^ %d", 10},
    {"5 x 5 median", "Median.cpp", "blue = median(0)", "blue = median(0) ^ %d", 6},
    {"19 x 19 Gaussian", "Gaussian.cpp", "blue = gaussian(0)", "blue = gaussian(0) ^ %d", 3},
    {"19 x 19 Gaussian with OpenCV", "GaussianWithOpenCv.cpp", "cv::BORDER_REPLICATE);",
     "cv::BORDER_REPLICATE);\n        result[0].at<std::uint8_t>(0, 0) ^= %d;", 6, BuildCommands::Headers::WithOpenCv},
};

// The series' file with `mark` on its blue channel, and a first line new to
// the modules kept from earlier runs, so that each round builds.
std::string OperationFile(const Series& series, int mark)
{
    std::ifstream file(std::string(OPERATION_EXAMPLES_DIR) + "/" + series.file);
    std::stringstream text;
    text << file.rdbuf();
    std::string operation = text.str();
    const std::string marked = series.marked;
    char markedAs[256];
    std::snprintf(markedAs, sizeof markedAs, series.markedAs, mark);
    operation.replace(operation.find(marked), marked.size(), markedAs);
    return "// " + std::to_string(std::time(nullptr)) + "-" + std::to_string(::getpid()) + "\n" + operation;
}

double Seconds(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// As editors save: a new file renamed over the old one. Its modification time.
double Save(const fs::path& file, const std::string& text)
{
    const fs::path written = file.string() + ".new";
    std::ofstream(written) << text;
    struct stat status {};
    ::stat(written.c_str(), &status);
    fs::rename(written, file);
    return Seconds(status.st_mtim);
}

double Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Seconds(now);
}

std::uint8_t ResultBlue()
{
    return Form1->Image2->Picture->GetBitmap()->ScanLine(0)[0];
}

void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void Measure(const TemporaryFolder& folder, const Series& series, int& optimisedLoads)
{
    const fs::path operations = folder.Path() / series.file / "operations";
    fs::create_directories(operations);
    const fs::path file = operations / "Button4.cpp";
    Save(file, OperationFile(series, 0));
    // A new watch builds the file at its start, and the operation shows on
    // the result view that "4" filled.
    const int loadsBefore = optimisedLoads;
    Form1->OperationWatch =
        TOperationWatch::Start(operations.c_str(), Form1->OperationFiles(), ProgramBuildFolder(), OwnOperationsFolder(),
                               *Form1, CountingOptimisedLoads(Form1->OperationEvents(), optimisedLoads));
    WaitUntil([&] { return optimisedLoads == loadsBefore + 1; });
    // The press's result comes as the runner answers.
    WaitUntil([] { return !RunnerAtWork(); });
    Form1->Button4Click(nullptr);
    WaitUntil([] { return !RunnerAtWork(); });
    const std::uint8_t unmarked = ResultBlue();

    const std::optional<BuildCommands> commands =
        BuildCommands::Read(ToQString(ProgramBuildFolder()),
                            ToQString(OwnOperationsFolder()), Form1->OperationFiles());
    const auto bareCompile = [&](TModuleBuild kind) {
        const QString module = PathToQString(folder.Path() / "bare.so");
        const QStringList command = commands->Command("operations/Button4.cpp", module, kind, series.headers);
        QProcess compile;
        compile.setWorkingDirectory(PathToQString(operations.parent_path()));
        compile.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        compile.start(command.first(), command.mid(1));
        compile.waitForFinished(-1);
        return clock.elapsed() / 1000.0;
    };

    std::vector<double> loops, quickCompiles, optimisedCompiles;
    for (int round = 1; round <= series.rounds; ++round) {
        const auto shown = static_cast<std::uint8_t>(unmarked ^ round);
        const double saved = Save(file, OperationFile(series, round));
        WaitUntil([shown] { return ResultBlue() == shown; });
        loops.push_back(Now() - saved);
        // The optimised module in force before the next round, as a person's
        // next save finds it.
        WaitUntil([&] { return optimisedLoads == loadsBefore + 1 + round; });
        quickCompiles.push_back(bareCompile(TModuleBuild::Quick));
        optimisedCompiles.push_back(bareCompile(TModuleBuild::Optimised));
        std::printf("%s, round %2d: loop %.3f s, bare compile %.3f s quick, %.3f s optimised\n", series.name, round,
                    loops.back(), quickCompiles.back(), optimisedCompiles.back());
    }
    std::printf("%s, %d x %d, median of %d: loop %.3f s, bare compile %.3f s quick and %.3f s optimised, loop minus "
                "bare quick compile %.3f s (load average %s)\n",
                series.name, kSide, kSide, series.rounds, Median(loops), Median(quickCompiles),
                Median(optimisedCompiles), Median(loops) - Median(quickCompiles), LoadAverage().c_str());
    std::fflush(stdout);
}

} // namespace

int main()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const TemporaryFolder folder;
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    int optimisedLoads = 0;
    QTimer::singleShot(0, [&folder, &optimisedLoads] {
        const fs::path picture = folder.Path() / "picture.bmp";
        PatternedBitmap(kSide, kSide).SaveToFile(picture.c_str());
        Form1->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
        Form1->ButtonOpenClick(nullptr);
        Form1->RunOperationsIn(PIASKOWNICA_RUNNER);
        for (const Series& series : kSeries)
            Measure(folder, series, optimisedLoads);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "Form1")
                window->close();
    });
    Application->Run();
    return 0;
}
