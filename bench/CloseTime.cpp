// The close of the window while "4" holds a module whose namespace-scope
// object has a destructor that sleeps 30 s: the real window on Qt's offscreen
// platform, its own operations watched in a temporary folder, a picture
// opened and "4" pressed once its optimised module is in force, then the
// window closed. Each round is timed from the close until the window has gone
// and no runner of this process is left, zombie or not. Run by hand:
// build/bench/close_time.

#include "HandTimed.h"

#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>
#include <WindowTesting.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 256;
constexpr int kRounds = 5;
// A build on a busy machine takes longer.
constexpr int kWaitMs = 120000;

// The invert, and an object whose destructor would hold the runner's exit.
const char* const kOperation = R"(#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <chrono>
#include <thread>

namespace {

struct Last {
    ~Last() { std::this_thread::sleep_for(std::chrono::seconds(30)); }
} last;

} // namespace

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        blue = 255 - blue; green = 255 - green; red = 255 - red;
    });
}
)";

// A figure without the step it follows would tell nothing.
void WaitOrStop(const std::function<bool()>& done, const char* what)
{
    if (QTest::qWaitFor(done, kWaitMs))
        return;
    std::fprintf(stderr, "close_time: %s did not come.\n", what);
    std::exit(1);
}

std::uint8_t FirstBlue(const TImage* view)
{
    return view->Picture->GetBitmap()->ScanLine(0)[0];
}

// Presses "4" once its optimised module is in force and the window waits for
// nothing, and waits until the result view shows the picture inverted.
void ShowTheInvertOnFour()
{
    WaitOrStop(
        [] {
            const OwnOperation& four = Form1->LiveOperations[0].Operation;
            return four && four.Build() == "optimised" && !RunnerAtWork();
        },
        "the optimised module of \"4\"");
    QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
    WaitOrStop([] { return !RunnerAtWork() && FirstBlue(Form1->Image2) == 255 - FirstBlue(Form1->Image1); },
               "the result of \"4\"");
}

// One round in a window of its own.
double CloseSeconds(const fs::path& operations, const fs::path& picture)
{
    std::chrono::steady_clock::time_point closed;
    RunWindow([&] {
        Form1->RunOperationsIn(PIASKOWNICA_RUNNER);
        Form1->WatchOwnOperations(operations.c_str());
        OpenPicture(picture);
        ShowTheInvertOnFour();
        closed = std::chrono::steady_clock::now();
        Window()->close();
    });
    while (!Runners().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
}

} // namespace

int main()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const TemporaryFolder folder;
    const fs::path operations = folder.Path() / "operations";
    fs::create_directory(operations);
    std::ofstream(operations / "Button4.cpp") << kOperation;
    const fs::path picture = WritePicture(folder, kSide, kSide);

    std::vector<double> closes;
    for (int round = 1; round <= kRounds; ++round) {
        closes.push_back(CloseSeconds(operations, picture));
        std::printf("round %d: close %.3f s\n", round, closes.back());
        std::fflush(stdout);
    }
    const auto [fastest, slowest] = std::minmax_element(closes.begin(), closes.end());
    std::printf("close with a destructor that sleeps 30 s, %d rounds: min %.3f s, median %.3f s, max %.3f s (load "
                "average %s)\n",
                kRounds, *fastest, Median(closes), *slowest, LoadAverage().c_str());
    return 0;
}
