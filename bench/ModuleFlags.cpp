// What the flags of a module cost and give: the README's blur, its Sobel
// edges and a 5 x 5 median (bench/operations), each compiled as a module
// with the program's command at -O2 and -O3, with and without -march=native,
// at -O1 and -Og, and with the optimised module's own flags (each set with a
// precompiled forced-in header made with the same flags), then run on an
// 8192 x 8192 picture beside the same file compiled into this
// program with the program's flags. Compile and run times are medians of
// three; a module's bytes must be those of the built-in run. Prints a
// Markdown table. Run by hand: build/bench/module_flags.

#include <BuildCommands.h>
#include <ChannelPlanes.h>
#include <OpenedPicture.h>
#include <OwnOperation.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace fs = std::filesystem;

// The same files compiled into this program under names of their own.
OperationWithSource BlurBuiltIn, SobelBuiltIn, MedianBuiltIn;

namespace {

constexpr int kSide = 8192;
constexpr int kRepeats = 3;

struct Operation {
    const char* name;
    const char* file;
    OperationWithSource* builtIn;
};

const Operation kOperations[] = {
    {"blur", "Blur.cpp", BlurBuiltIn},
    {"Sobel edges", "Sobel.cpp", SobelBuiltIn},
    {"5 x 5 median", "Median.cpp", MedianBuiltIn},
};

// The flags that tell a module's compile from the program's, and the flag
// sets measured when none are given as arguments: the four of the question,
// the quicker ones, and the optimised module's own.
const QStringList kModuleOwn{"-O3", "-fno-split-loops", "-fno-unswitch-loops", "--param=early-inlining-insns=6",
                             "-Winvalid-pch"};
const std::vector<QStringList> kFlagSets = {
    {"-O2"}, {"-O3"}, {"-O2", "-march=native"}, {"-O3", "-march=native"}, {"-O1"}, {"-Og"},
    {"-O3", "-fno-split-loops", "-fno-unswitch-loops", "--param=early-inlining-insns=6"}};

class Planes : public ChannelPlaneStore {
public:
    Planes()
    {
        AllocatePlanes(kSide, kSide);
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < kSide; ++y)
                for (std::int32_t x = 0; x < kSide; ++x)
                    Plane[k][y][x] = static_cast<std::uint8_t>((x * 7 + y * 13 + k * 101) ^ (x * y >> 5));
        SaveBackup();
    }
    ~Planes() { FreePlanes(); }

    std::uint64_t Hash() const
    {
        std::uint64_t hash = 1469598103934665603u;
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < kSide; ++y)
                for (std::int32_t x = 0; x < kSide; ++x)
                    hash = (hash ^ Plane[k][y][x]) * 1099511628211u;
        return hash;
    }

protected:
    std::int32_t SourceViewWidth() override { return PlaneWidth; }
    std::int32_t SourceViewHeight() override { return PlaneHeight; }
    std::uint8_t* ViewScanLine(std::int32_t, std::int32_t) override { return nullptr; }
    void RefreshView(std::int32_t) override {}
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Run {
    double seconds;
    std::uint64_t hash;
};

Run RunOn(Planes& planes, OperationWithSource* operation)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        planes.RestoreFromBackup();
        const auto start = std::chrono::steady_clock::now();
        operation(planes.Plane, OpenedPicture(planes.Backup, kSide, kSide), kSide, kSide);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {Median(times), planes.Hash()};
}

double Compile(const QStringList& command)
{
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    compiler.start(command.first(), command.mid(1));
    compiler.waitForFinished(-1);
    if (compiler.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command.join(' ')));
        std::exit(1);
    }
    return clock.elapsed() / 1000.0;
}

void Measure(const TemporaryFolder& folder, const QStringList& moduleCommand, const std::vector<QStringList>& flagSets)
{
    // The compile's flags without the module's optimisation and forced-in
    // header, which each flag set brings of its own.
    QStringList flags;
    for (qsizetype i = 0; i < moduleCommand.indexOf("-shared"); ++i) {
        if (moduleCommand[i] == "-include")
            ++i;
        else if (!kModuleOwn.contains(moduleCommand[i]))
            flags << moduleCommand[i];
    }
    const String symbol = Form1->OperationFiles()[0].Symbol;
    Planes planes;
    std::printf("| operation | flags | compile, s | run at %d x %d, s | same bytes as built in |\n|---|---|---|---|---|\n",
                kSide, kSide);
    int built = 0;
    for (const Operation& operation : kOperations) {
        const Run builtIn = RunOn(planes, operation.builtIn);
        std::printf("| %s | built into the program | | %.3f | |\n", operation.name, builtIn.seconds);
        std::fflush(stdout);
        for (const QStringList& set : flagSets) {
            const fs::path headers = folder.Path() / ("headers-" + std::to_string(++built));
            fs::create_directory(headers);
            // Included by a header of its own, as the build does, so that its
            // precompiled form lies in a folder of this flag set's.
            const QString header = QString::fromStdString((headers / "forced.h").string());
            std::ofstream(header.toStdString()) << "#include \"" << OwnOperationsFolder().str()
                                                << "/OperationDeclarations.h\"\n";
            Compile(flags + set + QStringList{"-x", "c++-header", header, "-o", header + ".gch"});
            std::vector<double> compiles;
            QString module;
            for (int i = 0; i < kRepeats; ++i) {
                module = QString::fromStdString((headers / ("module-" + std::to_string(i) + ".so")).string());
                compiles.push_back(Compile(flags + set
                                           + QStringList{"-Winvalid-pch", "-include", header, "-shared",
                                                         "-Wl,-Bsymbolic", "-o", module,
                                                         QString(BENCH_OPERATIONS_DIR) + "/" + operation.file}));
            }
            void* loaded = ::dlopen(module.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            auto* function = loaded ? reinterpret_cast<OperationWithSource*>(::dlsym(loaded, symbol.c_str())) : nullptr;
            if (!function) {
                std::fprintf(stderr, "no operation in %s: %s\n", qPrintable(module), ::dlerror());
                std::exit(1);
            }
            const Run run = RunOn(planes, function);
            std::printf("| %s | %s | %.2f | %.3f | %s |\n", operation.name, qPrintable(set.join(' ')), Median(compiles),
                        run.seconds, run.hash == builtIn.hash ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
}

} // namespace

// module_flags ["FLAGS" ...]: each argument one flag set, such as "-O2 -march=native".
int main(int argc, char* argv[])
{
    std::vector<QStringList> flagSets;
    for (int i = 1; i < argc; ++i)
        flagSets.push_back(QString(argv[i]).split(' ', Qt::SkipEmptyParts));
    if (flagSets.empty())
        flagSets = kFlagSets;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const TemporaryFolder folder;
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    const std::optional<BuildCommands> commands =
        BuildCommands::Read(QString::fromStdString(ProgramBuildFolder().str()),
                            QString::fromStdString(OwnOperationsFolder().str()), Form1->OperationFiles());
    if (!commands) {
        std::fprintf(stderr, "module_flags needs the build's compile commands and its compiler\n");
        return 1;
    }
    Measure(folder, commands->Command("operations/Button4.cpp", "module.so", TModuleBuild::Optimised, BuildCommands::Headers::Ours),
            flagSets);
    return 0;
}
