// The live loop of one's own operation, as a person works it: the real window
// on Qt's offscreen platform with a 1024 x 1024 picture opened and "4"
// pressed, then ten times a one-line change saved into operations/Button4.cpp
// (in a temporary folder) and timed from the file's new modification time to
// the end of the result view's paint. After each, the same file is compiled
// bare with the same command, as a module, so that the loop's own share
// shows in the same run. Run by hand: build/bench/live_loop.

#include <OperationWatch.h>
#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 1024;
constexpr int kRounds = 10;

std::string OperationFile(int value)
{
    return "#include <ForEachPixel.h>\n"
           "#include <OpenedPicture.h>\n"
           "\n"
           "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
           "std::int32_t height)\n"
           "{\n"
           "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {\n"
           "        blue = " + std::to_string(value) + " - blue; green = 255 - green; red = 255 - red;\n"
           "    });\n"
           "}\n";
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void Measure(const TemporaryFolder& folder)
{
    const fs::path operations = folder.Path() / "operations";
    const fs::path file = operations / "Button4.cpp";
    const fs::path picture = folder.Path() / "picture.bmp";
    PatternedBitmap(kSide, kSide).SaveToFile(picture.c_str());
    Save(file, OperationFile(255));

    Form1->OpenPictureDialog1->ConfirmNextExecute(picture.c_str());
    Form1->ButtonOpenClick(nullptr);
    const std::uint8_t blue = Form1->Plane[0][0][0];
    Form1->WatchOwnOperations(operations.c_str());
    WaitUntil([] { return static_cast<bool>(Form1->OwnOperation4); });
    Form1->Button4Click(nullptr);

    // The same command, run by hand on the same file: taken from a watch of
    // an empty folder of the same name, which builds nothing of its own.
    const fs::path empty = folder.Path() / "empty" / "operations";
    fs::create_directories(empty);
    const auto bare = TOperationWatch::Start(empty.c_str(), OwnOperationFiles(), ProgramBuildFolder(),
                                             OwnOperationsFolder(), *Form1, {});
    QStringList command;
    for (const String& word : bare->BuildCommand("Button4.cpp", (folder.Path() / "bare.so").c_str()))
        command << QString::fromStdString(word.str());

    std::vector<double> loops, compiles;
    for (int round = 1; round <= kRounds; ++round) {
        const int value = 255 - round;
        const auto shown = static_cast<std::uint8_t>(value - blue);
        const double saved = Save(file, OperationFile(value));
        WaitUntil([shown] { return ResultBlue() == shown; });
        loops.push_back(Now() - saved);

        QProcess compile;
        compile.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
        compile.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        compile.start(command.first(), command.mid(1));
        compile.waitForFinished(-1);
        compiles.push_back(clock.elapsed() / 1000.0);
        std::printf("round %2d: loop %.3f s, bare compile %.3f s\n", round, loops.back(), compiles.back());
    }
    std::printf("median of %d: loop %.3f s, bare compile %.3f s, loop minus bare compile %.3f s\n", kRounds,
                Median(loops), Median(compiles), Median(loops) - Median(compiles));
    std::fflush(stdout);
}

} // namespace

int main()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const TemporaryFolder folder;
    fs::create_directory(folder.Path() / "operations");
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    QTimer::singleShot(0, [&folder] {
        Measure(folder);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "Form1")
                window->close();
    });
    Application->Run();
    return 0;
}
