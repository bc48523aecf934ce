// The operations of "4" and "5" rebuilt while the window runs: real modules
// built from a temporary operations folder with the build's own commands.

#include <LiveOperations.h>
#include <WindowTesting.h>

#include <BuildCommands.h>
#include <ExampleOperations.h>
#include <ModuleFunction.h>
#include <OperationWatch.h>
#include <QtBridge.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

Pixel ResultAt(int x, int y)
{
    const std::uint8_t* row = Form1->Image2->Picture->GetBitmap()->ScanLine(y);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

std::vector<Pixel> Result()
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(ResultAt(x, y));
    return pixels;
}

// The opened picture with `change` applied to every pixel.
template <class Change>
std::vector<Pixel> PictureChangedBy(Change change)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(change(PictureAt(x, y)));
    return pixels;
}

Pixel Inverted(Pixel pixel)
{
    return {static_cast<std::uint8_t>(255 - pixel[0]), static_cast<std::uint8_t>(255 - pixel[1]),
            static_cast<std::uint8_t>(255 - pixel[2])};
}

bool WorkingPlanesHoldThePicture()
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k)
                if (Form1->Plane[k][y][x] != PictureAt(x, y)[k])
                    return false;
    return true;
}

// A whole operation file whose pixel function's body is `body`, on line 8.
std::string OperationFile(const std::string& body, const std::string& parameters =
                                                       "const ChannelPlane (&plane)[3], const OpenedPicture&, "
                                                       "std::int32_t width, std::int32_t height")
{
    return "#include <ForEachPixel.h>\n"
           "#include <OpenedPicture.h>\n"
           "#include <stdexcept>\n"
           "#include <cstdlib>\n"
           "void Button4Operation(" + parameters + ")\n"
           "{\n"
           "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {\n"
           "        " + body + "\n"
           "    });\n"
           "}\n";
}
constexpr int kBodyLine = 8;

const std::string kInvert = OperationFile("blue = 255 - blue; green = 255 - green; red = 255 - red;");

const std::string kGrey = OperationFile("blue = 7; green = 7; red = 7;");

Pixel Grey(Pixel)
{
    return {7, 7, 7};
}

// Opens the picture, watches the folder with `file` saved in it, and
// presses "4" once its optimised module is loaded; false when it never is.
bool PressFourWith(LiveOperations& live, const std::string& file)
{
    live.Save(file);
    OpenThroughDialog(live.Picture());
    live.Watch();
    // With the optimised module in force: while a module loads, a key the
    // test presses would be dropped, as all input is.
    if (!QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() == 1 && !RunnerAtWork(); }, kBuildWaitMs))
        return false;
    Press("Button4");
    return true;
}

// The same with the invert, whose result shows; false when it never does.
bool ShowTheInvertOnFour(LiveOperations& live)
{
    return PressFourWith(live, kInvert) && Result() == PictureChangedBy(Inverted);
}

// The build's command that builds operations/Button4.cpp into `module`, as
// the watch runs it; empty where the build has none.
QStringList ModuleCommand(const fs::path& module, TModuleBuild kind)
{
    const std::optional<BuildCommands> commands =
        BuildCommands::Read(ToQString(ProgramBuildFolder()),
                            ToQString(OwnOperationsFolder()), Form1->OperationFiles());
    return commands ? commands->Command("operations/Button4.cpp", PathToQString(module), kind,
                                        BuildCommands::Headers::Ours)
                    : QStringList();
}

// Whether this process maps the shared memory that holds the runner's planes.
bool MapsTheRunnersPlanes()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("memfd:piaskownica-planes") != std::string::npos)
            return true;
    return false;
}

} // namespace

const std::string kSignature =
    "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, "
    "std::int32_t height)";

// What a file gives its button, each from its first build as the watch
// starts: none has been loaded before, so no box says one stays in force.
TEST(LiveOperation, WhatAFileGivesItsButton)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<QString> boxHolds;  // none for no box
        bool hasOperation;
    };
    const QString noOperation = "so it gives its button no operation, and the result view still shows what it showed "
                                "before. It must read:\n\n" + QString::fromStdString(kSignature);
    const Case cases[] = {
        {"an operation", kInvert, {}, true},
        {"comments alone, as shipped", "// The operation of \"4\".\n", {}, false},
        {"other parameters",
         OperationFile("blue = 0;", "const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height"),
         {"operations/Button4.cpp defines Button4Operation with other parameters than an operation has, " + noOperation},
         false},
        {"a misspelt name", "void Buton4Operation(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, "
                            "std::int32_t) {}\n",
         {"operations/Button4.cpp defines no Button4Operation, " + noOperation}, false},
        {"another return type",
         "#include <array>\n"
         "std::array<long, 8> Button4Operation(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, "
         "std::int32_t) { return {}; }\n",
         {"operations/Button4.cpp does not compile:\n\noperations/Button4.cpp:2:21: error: ambiguating new declaration"},
         false},
        {"C linkage",
         "extern \"C\" void Button4Operation(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, "
         "std::int32_t) {}\n",
         {"operations/Button4.cpp does not compile:\n\noperations/Button4.cpp:1:17: error: conflicting declaration",
          "with ‘C’ linkage"},
         false},
        {"an unknown name", OperationFile("blue = undefinedName;"),
         {"operations/Button4.cpp does not compile:\n\noperations/Button4.cpp:8:16: error: "}, false},
        {"an error line of 200 000 characters", "int a = " + std::string(200000, 'x') + ";\n",
         {"operations/Button4.cpp does not compile:\n\noperations/Button4.cpp:1:", "…\n\nThe compiler's whole output"},
         false},
        {"an include of /dev/zero", "#include \"/dev/zero\"\n",
         {"operations/Button4.cpp made the compiler run out of the memory a build may take, so its build was ended "
          "(PIASKOWNICA_COMPILE_MEMORY_MB sets"},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LiveOperations live;
        live.Save(test.file);
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            live.Watch();
            // What the watch does last for the file.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return test.hasOperation        ? live.Noted().OptimisedLoads() == 1
                           : test.boxHolds.empty() ? live.Noted().Removals() == 1
                                                   : BuildBox() != nullptr;
                },
                kBuildWaitMs));
            EXPECT_EQ(static_cast<bool>(Form1->LiveOperations[0].Operation), test.hasOperation);
            const QString box = BuildBox() ? BuildBox()->text() : QString();
            EXPECT_EQ(box.isEmpty(), test.boxHolds.empty()) << box.toStdString();
            for (const QString& part : test.boxHolds)
                EXPECT_TRUE(box.contains(part)) << box.toStdString();
            EXPECT_FALSE(box.contains("stays in force")) << box.toStdString();
            if (BuildBox()) {
                EXPECT_TRUE(BuildBox()->screen()->availableGeometry().contains(BuildBox()->frameGeometry()))
                    << BuildBox()->width() << " x " << BuildBox()->height();
            }
            const std::vector<Pixel> before = Result();
            Press("Button4");
            EXPECT_EQ(Result(), test.hasOperation ? PictureChangedBy(Inverted) : before);
            EXPECT_TRUE(WorkingPlanesHoldThePicture());
        });
    }
}

// The open leaves the runner out: the picture goes to it at the first run of
// "4", whether the runner came before the open or after it, and stays there
// for the runs after.
TEST(LiveOperation, ThePictureGoesToTheRunnerAtTheFirstRunNotAtTheOpen)
{
    enum class Runner { BeforeTheOpen, AfterTheOpen };
    for (const Runner runner : {Runner::BeforeTheOpen, Runner::AfterTheOpen}) {
        SCOPED_TRACE(runner == Runner::BeforeTheOpen ? "runner before the open" : "runner after the open");
        LiveOperations live;
        live.Save(kInvert);
        RunWindow([&] {
            if (runner == Runner::BeforeTheOpen) {
                ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            }
            OpenThroughDialog(live.Picture());
            if (runner == Runner::AfterTheOpen) {
                ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            }
            ASSERT_TRUE(Form1->PlanesAllocated);
            EXPECT_FALSE(MapsTheRunnersPlanes());

            Press("Button4");
            EXPECT_EQ(Result(), PictureChangedBy(Inverted));
            EXPECT_TRUE(MapsTheRunnersPlanes());
            Press("Button1");
            Press("Button4");
            EXPECT_EQ(Result(), PictureChangedBy(Inverted));
            EXPECT_TRUE(WorkingPlanesHoldThePicture());
        });
        EXPECT_FALSE(MapsTheRunnersPlanes());
    }
}

// The loop a person works in: each save shows its result without a click, a
// typo keeps the operation and result before it, and the fix closes the box.
TEST(LiveOperation, EachSaveShowsItsResultAndATypoKeepsTheOperationBefore)
{
    LiveOperations live;
    RunWindow([&] {
        ASSERT_TRUE(ShowTheInvertOnFour(live));
        ControlWidget("ButtonSave")->setFocus();

        live.Save(kGrey);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
        EXPECT_EQ(FocusedName(), "ButtonSave");
        EXPECT_TRUE(WorkingPlanesHoldThePicture());

        live.Save(OperationFile("blue = 7 green = 7;"));
        ASSERT_TRUE(QTest::qWaitFor([] { return BuildBox() != nullptr; }, kBuildWaitMs));
        EXPECT_TRUE(BuildBox()->text().contains(QString("operations/Button4.cpp:%1:").arg(kBodyLine)))
            << BuildBox()->text().toStdString();
        EXPECT_TRUE(BuildBox()->text().contains("error: expected")) << BuildBox()->text().toStdString();
        EXPECT_TRUE(BuildBox()->text().startsWith(
            "operations/Button4.cpp does not compile, and the operation loaded before stays in force:"))
            << BuildBox()->text().toStdString();
        EXPECT_EQ(Result(), PictureChangedBy(Grey));
        Press("Button4");
        EXPECT_EQ(Result(), PictureChangedBy(Grey));

        live.Save(kInvert);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
        EXPECT_EQ(BuildBox(), nullptr);
    });
}

// A build that ends while a modal box is open waits for it to close: no
// operation runs under a handler that waits for a person.
TEST(LiveOperation, ANewOperationWaitsForAModalBoxToClose)
{
    LiveOperations live;
    RunWindow([&] {
        ASSERT_TRUE(ShowTheInvertOnFour(live));
        const std::size_t handedBefore = live.Noted().Handed().size();
        live.Save(kGrey);
        bool built = false;
        bool keptWhileOpen = false;
        bool handedWhileOpen = true;
        const ModalWait answer = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
            built = QTest::qWaitFor([&] { return live.Noted().Built() == 2; }, kBuildWaitMs);
            keptWhileOpen = Result() == PictureChangedBy(Inverted);
            handedWhileOpen = live.Noted().Handed().size() != handedBefore;
            box->accept();
        });
        Application->ShowException(Exception("A box over the window."));
        ASSERT_TRUE(built);
        EXPECT_TRUE(keptWhileOpen);
        EXPECT_FALSE(handedWhileOpen);
        EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
    });
}

// A module keeps its statics from one press to the next; a file saved back
// as it was loads at once, from a fresh copy whose statics start anew, an
// inline variable's too.
TEST(LiveOperation, AnEarlierVersionComesBackWithFreshStatics)
{
    const auto counting = [](int mark) {
        return "#include <ForEachPixel.h>\n"
               "inline int runs = 0;\n"
               "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
               "std::int32_t height)\n"
               "{\n"
               "    ++runs;\n"
               "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t&) {\n"
               "        blue = runs; green = " + std::to_string(mark) + ";\n"
               "    });\n"
               "}\n";
    };
    LiveOperations live;
    live.Save(counting(1));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        live.Watch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() == 1; }, kBuildWaitMs));
        Press("Button4");
        Press("Button4");
        EXPECT_EQ(ResultAt(0, 0), (Pixel{2, 1, PictureAt(0, 0)[2]}));

        live.Save(counting(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ResultAt(0, 0)[1] == 2 && live.Noted().OptimisedLoads() == 2; },
                                    kBuildWaitMs));
        EXPECT_EQ(ResultAt(0, 0)[0], 1);
        const std::size_t handedBefore = live.Noted().Handed().size();

        live.Save(counting(1));
        ASSERT_TRUE(QTest::qWaitFor([] { return ResultAt(0, 0)[1] == 1; }, kBuildWaitMs));
        EXPECT_EQ(ResultAt(0, 0)[0], 1);
        // The kept optimised module alone, without a quick build first.
        EXPECT_EQ(std::vector(live.Noted().Handed().begin() + static_cast<std::ptrdiff_t>(handedBefore),
                              live.Noted().Handed().end()),
                  std::vector{TModuleBuild::Optimised});
    });
}

// An operation that throws halfway: the planes are whole again, the result
// view keeps what it showed, and the usual box names the file and message.
TEST(LiveOperation, AThrowingOperationLeavesThePlanesWhole)
{
    LiveOperations live;
    live.Save(OperationFile("blue = 0; if (green == 102) throw std::runtime_error(\"too dark\");"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        const std::vector<Pixel> before = Result();
        EXPECT_EQ(ErrorBoxOf([] { Press("Button4"); }), "operations/Button4.cpp stopped with an error at operations/Button4.cpp:8: too dark");
        EXPECT_TRUE(WorkingPlanesHoldThePicture());
        EXPECT_EQ(Result(), before);
    });
}

// `piaskownica FILE`: FILE opens after the first activation through the open
// command's steps, a file the open refuses with the open's own box.
TEST(LiveOperation, APictureOnTheCommandLineOpensAsIfChosen)
{
    LiveOperations live;
    const fs::path notAPicture = live.Picture().parent_path() / "notes.txt";
    std::ofstream(notAPicture) << "not a picture";
    struct Case {
        fs::path file;
        bool opens;
    };
    for (const Case& test : {Case{live.Picture(), true}, Case{notAPicture, false}}) {
        SCOPED_TRACE(test.file);
        QString box;
        // Made before the window runs, held until its run ends.
        std::optional<ModalWait> answer;
        RunWindow(
            [&] {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !ControlWidget("ButtonOpen")->isEnabled() || !box.isEmpty(); },
                                            10000));
                EXPECT_EQ(Form1->PlanesAllocated, test.opens);
                EXPECT_EQ(Form1->PlaneWidth, test.opens ? kWidth : 0);
                EXPECT_EQ(box.isEmpty(), test.opens) << box.toStdString();
                EXPECT_EQ(box.contains(PathToQString(test.file)), !test.opens) << box.toStdString();
                answer.reset();
            },
            [&] {
                Form1->OpenAtFirstActivation(test.file.c_str());
                answer.emplace(WhenModalOpens<QMessageBox>([&box](QMessageBox* shown) {
                    box = shown->text();
                    shown->accept();
                    // Qt's offscreen screen does not give the window back
                    // its activation once a box over it closes.
                    QTimer::singleShot(0, [] { Window()->activateWindow(); });
                }));
            });
    }
}

// Each module is built with the compiler and the code's flags of the
// program, and after them the module's own: its optimisation, quick or full,
// and the forced-in header.
TEST(LiveOperation, ModulesAreCompiledAsTheProgramIs)
{
    QFile commands(ToQString(ProgramBuildFolder()) + "/compile_commands.json");
    ASSERT_TRUE(commands.open(QIODevice::ReadOnly));
    QStringList program;
    for (const QJsonValue& entry : QJsonDocument::fromJson(commands.readAll()).array())
        if (entry["file"].toString().endsWith("/app/main.cpp") && entry["directory"].toString().endsWith("/app"))
            program = QProcess::splitCommand(entry["command"].toString());
    ASSERT_FALSE(program.isEmpty());
    const QStringList everyModules{"-ffp-contract=off", "-g1", "-fno-gnu-unique", "-pipe", "-fuse-ld=gold",
                                   "-Winvalid-pch", "-include"};
    struct Kind {
        TModuleBuild kind;
        QStringList own;
    };
    const Kind kinds[] = {
        {TModuleBuild::Optimised,
         QStringList{"-O3", "-fno-split-loops", "-fno-unswitch-loops", "--param=early-inlining-insns=6"}
             + everyModules},
        {TModuleBuild::Quick, QStringList{"-Og"} + everyModules}};
    // What shapes the code: the compiler and every flag but the files', the
    // include folders, the macros, the module's position independence and
    // the module's own flags.
    const auto codeFlags = [&](const QStringList& command, const QStringList& moduleOwn) {
        QStringList kept{command.first()};
        for (qsizetype i = 1; i < command.size(); ++i) {
            const QString& word = command[i];
            if (word == "-o" || word == "-c" || word == "-include" || word == "-isystem")
                ++i;
            else if (word.startsWith("-") && !word.startsWith("-I") && !word.startsWith("-D") && word != "-fPIC"
                     && word != "-shared" && !word.startsWith("-Wl,") && !moduleOwn.contains(word))
                kept << word;
        }
        kept.sort();
        return kept;
    };

    RunWindow([&] {
        for (const Kind& kind : kinds) {
            const QStringList module = ModuleCommand("/tmp/module.so", kind.kind);
            ASSERT_FALSE(module.isEmpty());
            EXPECT_EQ(codeFlags(module, kind.own), codeFlags(program, kind.own)) << module.join(' ').toStdString();
            for (const QString& own : kind.own)
                EXPECT_TRUE(module.contains(own)) << own.toStdString();
            EXPECT_TRUE(module.contains("-shared"));
            EXPECT_TRUE(module.contains("-fPIC"));
        }
    });
}

namespace {

// The opened picture's "purple", shown before a faulty operation runs.
void ShowPurple()
{
    Press("Button2");
}

// Gives the text of the box that a press of "4" raised, "" for none; a run
// that shows its progress window is cancelled there.
QString BoxOfPressingFour()
{
    const ModalWait cancel = WhenProgressShows([](QDialog& progress) {
        QTest::mouseClick(progress.findChild<QPushButton*>("readingCancel"), Qt::LeftButton);
    });
    return ErrorBoxOf([] { Press("Button4"); });
}

// A static initialiser on line 6 that aborts as the module loads.
const std::string kAbortAtLoad = "#include <ForEachPixel.h>\n"
                                 "#include <OpenedPicture.h>\n"
                                 "#include <cstdlib>\n"
                                 "\n"
                                 "namespace {\n"
                                 "const int start = (std::abort(), 0);\n"
                                 "}\n"
                                 "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, "
                                 "std::int32_t width, std::int32_t height)\n"
                                 "{\n"
                                 "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t&, "
                                 "std::uint8_t&) { blue = start; });\n"
                                 "}\n";

} // namespace

// Whatever a person's operation does, in its run or as its module loads, the
// window lives on: a box says what happened and where, or a cancelled run
// says nothing; the planes and the result view stay as they were, and the
// next good file loads and shows its result.
TEST(LiveOperation, AFaultyOperationLeavesTheWindowAsItWas)
{
    struct Case {
        const char* what;
        std::string file;
        // The box of the press of "4", or of the load when `atLoad`.
        std::string box;
        bool atLoad = false;
    };
    const std::string at8 = " at operations/Button4.cpp:8.";
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer sees the null write before it faults.
    const std::string nullWrite = "a report of the sanitizer, on the terminal";
#else
    const std::string nullWrite = "a segmentation fault";
#endif
    const Case cases[] = {
        {"a null write", OperationFile("volatile std::uint8_t* volatile nowhere = nullptr; *nowhere = blue;"),
         "operations/Button4.cpp: the operation stopped with " + nullWrite + at8},
        {"an abort", OperationFile("std::abort();"), "operations/Button4.cpp: the operation stopped with an abort" + at8},
        {"an exit", OperationFile("std::exit(3);"),
         "operations/Button4.cpp: the operation stopped with a call of exit(3)" + at8},
        {"a throw of a number", OperationFile("throw 42;"),
         "operations/Button4.cpp stopped with an error at operations/Button4.cpp:8: an exception of an unknown kind"},
        {"a static initialiser that aborts", kAbortAtLoad,
         "operations/Button4.cpp: its module stopped while loading, in a static initialiser, with an abort at "
         "operations/Button4.cpp:6.",
         true},
        {"an endless loop, cancelled", OperationFile("for (volatile bool forever = true; forever;) {}"), ""},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers need address space without a limit.
        {"memory taken without end", OperationFile("for (;;) { char* volatile kept = new char[1 << 20]; (void)kept; }"),
         "operations/Button4.cpp stopped with an error at operations/Button4.cpp:8: it asked for more memory than an operation may take"},
#endif
#ifdef __SANITIZE_ADDRESS__
        {"a write four times past a row's end", OperationFile("blue = 0; (&blue)[20] = 1;"),
         "operations/Button4.cpp: the operation stopped with a report of the sanitizer, on the terminal" + at8},
#endif
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LiveOperations live;
        live.Save(test.file);
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            ShowPurple();
            const std::vector<Pixel> before = Result();
            if (test.atLoad) {
                live.Watch();
                ASSERT_TRUE(QTest::qWaitFor([] { return BuildBox() != nullptr; }, kBuildWaitMs));
                EXPECT_EQ(BuildBox()->text().toStdString(), test.box);
                EXPECT_FALSE(Form1->LiveOperations[0].Operation);
                EXPECT_EQ(BoxOfPressingFour(), "");
            } else {
                ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
                EXPECT_EQ(BoxOfPressingFour().toStdString(), test.box);
            }
            EXPECT_TRUE(Window()->isVisible());
            EXPECT_TRUE(WorkingPlanesHoldThePicture());
            EXPECT_EQ(Result(), before);
            // The result view follows "4" now: the mended file's result shows
            // as soon as it is loaded.
            live.Save(kInvert);
            EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
        });
    }
}

// An operation that draws from rand() draws from the runner's sequence:
// "hundred" goes on with the program's own, as if "4" had not run.
TEST(LiveOperation, RandInAnOperationLeavesHundredAsItWas)
{
    LiveOperations live;
    live.Save(OperationFile("blue = static_cast<std::uint8_t>(std::rand());"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        std::srand(1);
        Press("Button3");
        const std::vector<Pixel> hundredAlone = Result();
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        std::srand(1);
        Press("Button4");
        EXPECT_NE(Result(), hundredAlone);
        Press("Button3");
        EXPECT_EQ(Result(), hundredAlone);
    });
}

// How a person mends an endless loop: the new build of the file ends the run,
// without a box, and the mended operation's result shows.
TEST(LiveOperation, ANewBuildEndsARunThatDoesNotEnd)
{
    LiveOperations live;
    live.Save(OperationFile("for (volatile bool forever = true; forever;) {}"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        QString shown;
        const ModalWait mend = WhenProgressShows([&](QDialog& progress) {
            shown = progress.findChild<QLabel*>("readingName")->text();
            live.Save(kInvert);
        });
        EXPECT_EQ(ErrorBoxOf([] { Press("Button4"); }), "");
        EXPECT_EQ(shown, "Running \"4\": operations/Button4.cpp");
        EXPECT_TRUE(WorkingPlanesHoldThePicture());
        EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
    });
}

// A static initialiser that never ends holds the load in the progress window:
// one Cancel ends it without a box, for both modules of the version, the
// button has no operation, and the mended file loads.
TEST(LiveOperation, ALoadThatDoesNotEndIsCancelled)
{
    LiveOperations live;
    live.Save("#include <OpenedPicture.h>\n"
              "namespace {\n"
              "const bool started = [] { for (volatile bool forever = true; forever;) {} return true; }();\n"
              "}\n"
              "void Button4Operation(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, std::int32_t) "
              "{ (void)started; }\n");
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        QString shown;
        const ModalWait cancel = WhenProgressShows([&](QDialog& progress) {
            shown = progress.findChild<QLabel*>("readingName")->text();
            QTest::mouseClick(progress.findChild<QPushButton*>("readingCancel"), Qt::LeftButton);
        });
        live.Watch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); },
                                    kBuildWaitMs));
        EXPECT_EQ(shown, "Loading \"4\": operations/Button4.cpp");
        EXPECT_EQ(BuildBox(), nullptr);
        EXPECT_FALSE(Form1->LiveOperations[0].Operation);
        // One Cancel for the version: its optimised module would hang the same way.
        EXPECT_EQ(live.Noted().Handed().size(), 1u);
        EXPECT_FALSE(RunnerAtWork());
        live.Save(kInvert);
        ASSERT_TRUE(QTest::qWaitFor([] { return static_cast<bool>(Form1->LiveOperations[0].Operation); },
                                    kBuildWaitMs));
        Press("Button4");
        EXPECT_EQ(Result(), PictureChangedBy(Inverted));
    });
}

namespace {

struct Compiled {
    int exitCode;
    QString output;
};

// Runs `command` where the watch runs it: in the operations folder's own folder.
Compiled Compile(const QStringList& command, const LiveOperations& live)
{
    QProcess compiler;
    compiler.setWorkingDirectory(PathToQString(live.Folder().parent_path()));
    compiler.start(command.first(), command.mid(1));
    if (!compiler.waitForFinished(kBuildWaitMs))
        return {-1, "the compiler did not end"};
    return {compiler.exitCode(), QString::fromLocal8Bit(compiler.readAllStandardError())};
}

} // namespace

// The forced-in header reaches both modules' compiles precompiled: the
// compiler reads its .gch (marked "!" where it lists what it reads), and
// says nothing of a precompiled header it could not use.
TEST(LiveOperation, ModulesReadTheForcedInHeaderPrecompiled)
{
    LiveOperations live;
    live.Save(kInvert);
    RunWindow([&] {
        for (TModuleBuild kind : {TModuleBuild::Optimised, TModuleBuild::Quick}) {
            const QStringList command = ModuleCommand(live.Folder() / "module.so", kind);
            ASSERT_TRUE(command.contains("-include"));
            const QString forced = command[command.indexOf("-include") + 1];
            const Compiled compiled = Compile(command + QStringList{"-H"}, live);
            EXPECT_EQ(compiled.exitCode, 0) << compiled.output.toStdString();
            EXPECT_TRUE(compiled.output.contains("! " + forced + ".gch\n")) << compiled.output.left(2000).toStdString();
            EXPECT_FALSE(compiled.output.contains("warning:")) << compiled.output.left(2000).toStdString();
        }
    });
}

// Both modules' bytes are those of the same code compiled into the
// program, whatever the modules' own flags: every example operation file
// that the documents show, on a picture large enough for the vector code.
TEST(LiveOperation, AModuleGivesTheBytesOfTheSameCodeBuiltIn)
{
    struct Case {
        const char* file;
        OperationWithSource* builtIn;
    };
    constexpr std::int32_t width = 301, height = 67;
    for (const Case& test :
         {Case{"Invert.cpp", InvertExample}, Case{"InvertInParallel.cpp", InvertInParallelExample},
          Case{"FadeFromLeft.cpp", FadeFromLeftExample}, Case{"Blur.cpp", BlurExample},
          Case{"BlurWithoutReach.cpp", BlurWithoutReachExample}, Case{"Sobel.cpp", SobelExample},
          Case{"Median.cpp", MedianExample}, Case{"Gaussian.cpp", GaussianExample}}) {
        SCOPED_TRACE(test.file);
        LiveOperations live;
        fs::copy_file(fs::path(OPERATION_EXAMPLES_DIR) / test.file, live.Folder() / "Button4.cpp");
        std::vector<OperationWithSource*> loaded;
        RunWindow([&] {
            for (TModuleBuild kind : {TModuleBuild::Optimised, TModuleBuild::Quick}) {
                const fs::path module = live.Folder() / (kind == TModuleBuild::Quick ? "quick.so" : "optimised.so");
                const Compiled compiled = Compile(ModuleCommand(module, kind), live);
                ASSERT_EQ(compiled.exitCode, 0) << compiled.output.toStdString();
                loaded.push_back(
                    LoadModuleFunction<OperationWithSource>(module.c_str(), "Button4.cpp", "Button4Operation").Address);
            }
        });
        ASSERT_EQ(loaded.size(), 2u);
        std::vector<std::vector<std::uint8_t>> rows(3 * height, std::vector<std::uint8_t>(width));
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    rows[k * height + y][x] = static_cast<std::uint8_t>((x * 7 + y * 13 + k * 101) ^ (x * y >> 3));
        const auto run = [&](OperationWithSource* operation) {
            std::vector<std::vector<std::uint8_t>> working = rows;
            std::vector<std::uint8_t*> pointers, backup;
            for (auto& row : working)
                pointers.push_back(row.data());
            for (auto& row : rows)
                backup.push_back(row.data());
            const ChannelPlane plane[3] = {&pointers[0], &pointers[height], &pointers[2 * height]};
            const ChannelPlane source[3] = {&backup[0], &backup[height], &backup[2 * height]};
            operation(plane, OpenedPicture(source, width, height), width, height);
            return working;
        };
        const auto builtIn = run(test.builtIn);
        for (OperationWithSource* module : loaded) {
            ASSERT_NE(module, nullptr);
            EXPECT_TRUE(run(module) == builtIn);
        }
    }
}

namespace {

// An operation file whose module holds a namespace-scope object: its
// destructor writes `marker`, then does `then`.
std::string WithStaticDestructor(const fs::path& marker, const std::string& then)
{
    return "#include <fstream>\n"
           "#include <thread>\n" + kInvert +
           "namespace {\n"
           "struct Last {\n"
           "    ~Last() { std::ofstream(\"" + marker.string() + "\") << \"ran\"; " + then + " }\n"
           "} last;\n"
           "}\n";
}

// What the program writes on standard error while it lives, kept in a file.
class TerminalLines {
public:
    TerminalLines() : kept_(::dup(STDERR_FILENO))
    {
        const int file = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~TerminalLines()
    {
        ::dup2(kept_, STDERR_FILENO);
        ::close(kept_);
    }
    TerminalLines(const TerminalLines&) = delete;
    TerminalLines& operator=(const TerminalLines&) = delete;

    std::string Text() const
    {
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TemporaryFolder folder_;
    fs::path file_ = folder_.Path() / "stderr.txt";
    int kept_;
};

} // namespace

// Closing never waits for a person's code: the runner leaves as its socket
// closes, without running the static destructors of the modules it holds,
// whatever they would do.
TEST(LiveOperation, ClosingRunsNoStaticDestructorOfAnOperation)
{
    struct Case {
        const char* what;
        std::string then;
    };
    const Case cases[] = {
        {"a destructor that sleeps 30 s",
         "std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));"},
        {"a destructor that loops", "for (volatile bool forever = true; forever;) {}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LiveOperations live;
        const fs::path marker = live.Folder().parent_path() / "destructor-ran";
        live.Save(WithStaticDestructor(marker, test.then));
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            // A press while a module loads would be dropped as input held.
            ASSERT_TRUE(QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() == 1 && !RunnerAtWork(); },
                                        kBuildWaitMs));
            Press("Button4");
            EXPECT_EQ(Result(), PictureChangedBy(Inverted));
            EXPECT_FALSE(Runners().empty());
        });
        EXPECT_TRUE(Runners().empty());
        EXPECT_FALSE(fs::exists(marker));
    }
}

// SIGTERM while an operation runs without end closes the window as its close
// button would, and the runner goes with it.
TEST(LiveOperation, AStopSignalDuringARunThatDoesNotEndClosesTheWindow)
{
    LiveOperations live;
    live.Save(OperationFile("for (volatile bool forever = true; forever;) {}"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
        ASSERT_TRUE(RunnerAtWork());
        ::kill(::getpid(), SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([] { return !Window()->isVisible(); }, kBuildWaitMs));
        EXPECT_TRUE(Runners().empty());
    });
}

// The faster module wins: the quick module's run, here one that takes many
// times as long as the optimised module's, is ended once the optimised
// module is built, and the optimised module's result shows in its place.
TEST(LiveOperation, TheOptimisedModuleEndsASlowRunOfTheQuickOne)
{
    // Calls that the quick build makes one by one and the optimised one
    // turns into vector code. New to the module cache, so that both build.
    const std::string salt = std::to_string(::getpid()) + "-"
                             + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string slowInvert =
        "// " + salt + "\n"
        "#include <ForEachPixel.h>\n"
        "namespace {\n"
        "unsigned Step(unsigned i) { return i ^ (i >> 3); }\n"
        "}\n"
        "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
        "std::int32_t height)\n"
        "{\n"
        "    unsigned sum = 0;\n"
        "    for (unsigned i = 0; i < 4000000000u; ++i)\n"
        "        sum += Step(i);\n"
        "    const volatile unsigned kept = sum;\n"
        "    (void)kept;\n"
        "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {\n"
        "        blue = 255 - blue; green = 255 - green; red = 255 - red;\n"
        "    });\n"
        "}\n";
    LiveOperations live;
    live.Save(slowInvert);
    const TerminalLines terminal;
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        // The result view follows "4" from now on.
        Press("Button4");
        live.Watch();
        EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
    });
    // Where the machine is busy, the optimised build may even end first.
    const std::string said = terminal.Text();
    EXPECT_NE(said.find("with the optimised module"), std::string::npos) << said;
    EXPECT_EQ(said.find("with the quick module"), std::string::npos) << said;
}

// Each run gets its row pointers laid anew, and its result is read through
// the pointers it left: a flip written as a swap of row pointers shows
// flipped, again at the next press; a pointer left elsewhere gives a box
// that names its plane and row, and the result view keeps what it showed.
TEST(LiveOperation, TheResultIsReadThroughTheRowPointersTheOperationLeft)
{
    const auto withBody = [](const std::string& body) {
        return "#include <OpenedPicture.h>\n"
               "#include <utility>\n"
               "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t, "
               "std::int32_t height)\n"
               "{\n"
               "    " + body + "\n"
               "}\n";
    };
    std::vector<Pixel> flipped;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            flipped.push_back(PictureAt(x, kHeight - 1 - y));
    LiveOperations live;
    live.Save(withBody("for (int k = 0; k < 3; ++k) for (int y = 0; y < height / 2; ++y) "
                       "std::swap(plane[k][y], plane[k][height - 1 - y]);"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        Press("Button4");
        EXPECT_EQ(Result(), flipped);
        Press("Button4");
        EXPECT_EQ(Result(), flipped);

        // Its run as it loads, where the result view follows "4", gives the box.
        QString box;
        const ModalWait answer = WhenModalOpens<QMessageBox>([&box](QMessageBox* shown) {
            box = shown->text();
            shown->accept();
        });
        live.Save(withBody("plane[1][2] = nullptr; (void)height;"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box.isEmpty(); }, kBuildWaitMs));
        EXPECT_EQ(box.toStdString(),
                  "operations/Button4.cpp: the operation left the pointer to row 2 of the green plane pointing "
                  "elsewhere than at a row of the working planes, so its result is not shown.");
        EXPECT_EQ(Result(), flipped);

        live.Save(kInvert);
        EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
    });
}

namespace {

// The invert, after `lines` in the operation's own body.
std::string InvertAfter(const std::string& lines)
{
    return "#include <ForEachPixel.h>\n"
           "#include <OpenedPicture.h>\n"
           "#include <cstdlib>\n"
           "#include <cstring>\n"
           "#include <future>\n"
           "#include <thread>\n"
           "#include <vector>\n"
           "#include <sys/wait.h>\n"
           "#include <unistd.h>\n"
           "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
           "std::int32_t height)\n"
           "{\n"
           "    " + lines + "\n"
           "    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {\n"
           "        blue = 255 - blue; green = 255 - green; red = 255 - red;\n"
           "    });\n"
           "}\n";
}

// The processes below this one that bear `name`, at any depth.
int DescendantsNamed(const std::string& name, pid_t below = ::getpid())
{
    int count = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(below) + "/task", error)) {
        std::ifstream listed(task.path() / "children");
        for (pid_t child = 0; listed >> child;) {
            std::string comm;
            std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), comm);
            count += (comm == name) + DescendantsNamed(name, child);
        }
    }
    return count;
}

const char* const kForever = "for (volatile bool forever = true; forever;) {}";

// The supervisors there once a runner has run and nothing is asked of it:
// the one in use and the one waiting in reserve; once the one in use has
// ended, the one in reserve.
constexpr std::size_t kRunnersAtHand = 2;
constexpr std::size_t kRunnersWaiting = 1;

// Whether there are `count` runners, each with its supervisor, and no other
// process of their families, nor one left by a runner gone.
bool RunnerFamilies(std::size_t count)
{
    return Runners().size() == count && DescendantsNamed("piaskownica-run") == static_cast<int>(2 * count);
}

} // namespace

// Nothing an operation starts outlives its run: a process it leaves behind
// ends before the next request, with a line on the terminal, and with the
// runner whenever that ends; a thread it leaves running has the runner
// replaced before the next run. Each row's press ends as it says, leaves no
// process but a runner and its supervisor, and the next good save shows.
TEST(LiveOperation, NothingAnOperationStartsOutlivesItsRun)
{
    enum class Ending { Shown, Box, Cancelled };
    struct Case {
        const char* what;
        std::string lines;
        Ending ending;
        // In the box, or on the terminal where the result shows.
        std::string said;
        // Where it shows: whether the next run has a runner of its own.
        enum class Runner { Kept, Replaced } runner = Runner::Kept;
    };
    const Case cases[] = {
        {"a child it waits for, which never ends", "if (::fork() == 0) { " + std::string(kForever) + " } ::wait(nullptr);",
         Ending::Cancelled, ""},
        {"a program left in the background, then an abort", "std::system(\"sleep 120 &\"); std::abort();", Ending::Box,
         "operations/Button4.cpp: the operation stopped with an abort"},
        {"a child left at work", "if (::fork() == 0) { " + std::string(kForever) + " }", Ending::Shown,
         "operations/Button4.cpp: its run left process"},
        {"a grandchild in a session of its own",
         "if (::fork() == 0) { ::setsid(); if (::fork() == 0) { " + std::string(kForever) + " } ::_exit(0); } "
         "::wait(nullptr);",
         Ending::Shown, "behind, which is ended now."},
        {"its descriptors closed, then a loop",
         "for (int fd = 3; fd < 1024; ++fd) ::close(fd); " + std::string(kForever), Ending::Box,
         "operations/Button4.cpp: the operation stopped with its runner closing its end of the exchange"},
        {"a detached thread that writes into the planes",
         "std::thread([row = plane[0][0]] { for (;;) *static_cast<volatile std::uint8_t*>(row) = 0; }).detach();",
         Ending::Shown, "operations/Button4.cpp: a thread it started still runs, so its runner starts again",
         Case::Runner::Replaced},
        {"a thread that a library call started",
         "static auto kept = std::async(std::launch::async, [] { " + std::string(kForever) + " }); (void)kept;",
         Ending::Shown, "a thread it started still runs", Case::Runner::Replaced},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers' own memory has no bound to be told by.
        {"memory kept from each run",
         "static std::vector<char*> kept; kept.push_back(new char[100 << 20]); std::memset(kept.back(), 1, 100 << 20);",
         Ending::Shown, "operations/Button4.cpp: it kept 100 MB of memory after its run, so its runner starts again",
         Case::Runner::Replaced},
#endif
    };
    // Far less than the machine's eighth, so that a small row shows the bound.
    ::setenv("PIASKOWNICA_KEPT_MEMORY_MB", "50", 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LiveOperations live;
        live.Save(InvertAfter(test.lines));
        const TerminalLines terminal;
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            ASSERT_TRUE(QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() == 1 && !RunnerAtWork(); },
                                        kBuildWaitMs));
            const std::string box = BoxOfPressingFour().toStdString();
            switch (test.ending) {
            case Ending::Shown: {
                EXPECT_EQ(box, "");
                EXPECT_NE(terminal.Text().find(test.said), std::string::npos) << terminal.Text();
                const std::vector<pid_t> runner = Runners();
                Press("Button4");
                EXPECT_EQ(Runners() == runner, test.runner == Case::Runner::Kept);
                EXPECT_TRUE(QTest::qWaitFor([] { return RunnerFamilies(kRunnersAtHand); }, kBuildWaitMs));
                break;
            }
            case Ending::Box:
                EXPECT_EQ(box.substr(0, test.said.size()), test.said) << terminal.Text();
                EXPECT_TRUE(QTest::qWaitFor([] { return RunnerFamilies(kRunnersWaiting); }, kBuildWaitMs));
                break;
            case Ending::Cancelled:
                EXPECT_EQ(box, "");
                EXPECT_TRUE(QTest::qWaitFor([] { return RunnerFamilies(kRunnersWaiting); }, kBuildWaitMs));
                break;
            }
            EXPECT_EQ(DescendantsNamed("sleep"), 0);
            live.Save(kGrey);
            EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
        });
        EXPECT_EQ(DescendantsNamed("piaskownica-run"), 0);
    }
    ::unsetenv("PIASKOWNICA_KEPT_MEMORY_MB");
}

// Each new version of a file loads into a new runner: the runner before goes,
// with all its modules kept, and one runner with its supervisor is left.
TEST(LiveOperation, EachNewVersionLoadsIntoANewRunner)
{
    LiveOperations live;
    live.Save(kInvert);
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        Press("Button4");
        ASSERT_TRUE(QTest::qWaitFor([] { return RunnerFamilies(kRunnersAtHand); }, kBuildWaitMs));
        const std::vector<pid_t> before = Runners();
        live.Save(kGrey);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
        EXPECT_NE(Runners(), before);
        EXPECT_TRUE(QTest::qWaitFor([] { return RunnerFamilies(kRunnersAtHand); }, kBuildWaitMs));
    });
}

// A folder of one's own, its files made from the templates and watched as the
// program watches it: a save there shows its result, the boxes name the file,
// and the lines in it, under the folder's name, also where the same file was
// built before in a folder of another name, and the folder keeps only its
// files, the modules being kept beside the build.
TEST(LiveOperation, AFolderOfOnesOwnIsWatchedUnderItsName)
{
    LiveOperations live("mine");
    TForm1::MakeOperationsFolder(live.Folder().c_str());
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        Form1->RunOperationsIn(PIASKOWNICA_RUNNER);
        ASSERT_TRUE(Form1->WatchOwnOperations(live.Folder().c_str()));
        live.Save(OperationFile("std::abort();"));
        ASSERT_TRUE(QTest::qWaitFor([] { return static_cast<bool>(Form1->LiveOperations[0].Operation); },
                                    kBuildWaitMs));
        EXPECT_EQ(BoxOfPressingFour().toStdString(),
                  "mine/Button4.cpp: the operation stopped with an abort at mine/Button4.cpp:8.");

        live.Save(kInvert);
        EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));

        live.Save(OperationFile("blue = 7 green = 7;"));
        ASSERT_TRUE(QTest::qWaitFor([] { return BuildBox() != nullptr; }, kBuildWaitMs));
        EXPECT_TRUE(BuildBox()->text().startsWith("mine/Button4.cpp does not compile, and the operation loaded "
                                                  "before stays in force:\n\nmine/Button4.cpp:8:"))
            << BuildBox()->text().toStdString();
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(live.Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Button4.cpp", "Button5.cpp"}));
    });
}

// What stands in the file's place but is not a file is never opened, which a
// named pipe would hold: a box says what it is, the operation loaded before
// stays in force, and the next file saved there builds.
TEST(LiveOperation, WhatIsNotAFileInItsPlaceGivesABox)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        LiveOperations live;
        live.Save(kInvert);
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            const fs::path file = live.Folder() / "Button4.cpp";
            fs::remove(file);
            test.make(file);
            ASSERT_TRUE(QTest::qWaitFor([] { return BuildBox() != nullptr; }, kBuildWaitMs));
            EXPECT_EQ(BuildBox()->text().toStdString(), "operations/Button4.cpp is " + std::string(test.what)
                                                             + ", not a file, so it is not built, and the operation "
                                                               "loaded before stays in force.");
            Press("Button4");
            EXPECT_EQ(Result(), PictureChangedBy(Inverted));
            fs::remove(file);
            live.Save(kGrey);
            EXPECT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
            EXPECT_EQ(BuildBox(), nullptr);
        });
    }
}

// A header of one's own beside the operation file counts as the file does:
// saved by a rename or written in place, it builds the file again, and the
// file saved again as it was loads what the header now says, not a module
// kept from before.
TEST(LiveOperation, AHeaderOfOnesOwnBuildsTheFileAgain)
{
    LiveOperations live;
    const fs::path header = live.Folder() / "Helpers.h";
    const auto blueIs = [&](int blue) { std::ofstream(header) << "constexpr int kBlue = " << blue << ";\n"; };
    blueIs(60);
    const std::string file = OperationFile("blue = kBlue;");
    const std::string including = "#include \"Helpers.h\"\n" + file;
    live.Save(including);
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        Press("Button4");
        live.Watch();
        ASSERT_TRUE(QTest::qWaitFor([] { return ResultAt(0, 0)[0] == 60; }, kBuildWaitMs));

        const fs::path renamed = live.Folder() / "Helpers.h.new";
        std::ofstream(renamed) << "constexpr int kBlue = 61;\n";
        fs::rename(renamed, header);
        EXPECT_TRUE(QTest::qWaitFor([] { return ResultAt(0, 0)[0] == 61; }, kBuildWaitMs));

        ASSERT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
        blueIs(62);
        EXPECT_TRUE(QTest::qWaitFor([] { return ResultAt(0, 0)[0] == 62; }, kBuildWaitMs));

        live.Save(including);
        const std::size_t handed = live.Noted().Handed().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.Noted().Handed().size() > handed && !RunnerAtWork(); },
                                    kBuildWaitMs));
        EXPECT_EQ(ResultAt(0, 0)[0], 62);
    });
}

namespace {

QRgb RgbOf(Pixel bgr)
{
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

// The window pixel at the middle of picture pixel (x, y) drawn 16 times
// larger in the middle of `pane`, in a window whose status line is below
// the panes.
QPoint MiddleOfPixel(QRect pane, int x, int y)
{
    return pane.topLeft() + QPoint((pane.width() - 16 * kWidth) / 2 + 16 * x + 8,
                                   (pane.height() - 16 * kHeight) / 2 + 16 * y + 8);
}

// The operation's parameters window on show, titled "4: parameters".
QWidget* ParametersWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "4: parameters")
            return window;
    return nullptr;
}

// The control of the parameters window named `name` for accessibility.
template <class Control>
Control* ParameterControl(const QString& name)
{
    if (!ParametersWindow())
        return nullptr;
    for (Control* control : ParametersWindow()->findChildren<Control*>())
        if (control->accessibleName() == name)
            return control;
    return nullptr;
}

QSlider* ParameterSlider(const QString& name)
{
    return ParameterControl<QSlider>(name);
}

// Types `text` into the parameter's value box, and Return.
void TypeValue(const QString& name, const QString& text)
{
    QLineEdit* box = ParameterControl<QLineEdit>(name + " value");
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

std::string FileOfTheTree(const char* name)
{
    std::ifstream file(fs::path(OPERATION_EXAMPLES_DIR) / name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The tree's threshold (examples/Threshold.cpp) at `level`, its white
// `white`.
std::function<Pixel(Pixel)> ThresholdAt(int level, std::uint8_t white = 255)
{
    return [level, white](Pixel pixel) {
        const std::uint8_t shade = (pixel[0] + pixel[1] + pixel[2]) / 3 >= level ? white : 0;
        return Pixel{shade, shade, shade};
    };
}


} // namespace

// What a save did: the result before it beside the result after it, and
// their difference, each pixel exact.
TEST(LiveOperation, TheComparisonWindowShowsTheResultBeforeASaveBesideTheResultNow)
{
    LiveOperations live;
    RunWindow([&] {
        ASSERT_TRUE(ShowTheInvertOnFour(live));
        live.Save(kGrey);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Grey); }, kBuildWaitMs));
        // Its optimised build's result, the same bytes, changes nothing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() >= 2; }, kBuildWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));

        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        QTest::keyClick(Window()->focusWidget(), Qt::Key_F2);
        QWidget* comparison = Window()->findChild<QWidget*>(QStringLiteral("Comparison"));
        ASSERT_TRUE(comparison);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(comparison));
        const auto* status = comparison->findChild<QLabel*>(QStringLiteral("ComparisonStatus"));
        QTest::keyClick(comparison, Qt::Key_B);
        EXPECT_TRUE(status->text().startsWith("left before, right now")) << status->text().toStdString();
        EXPECT_TRUE(status->text().contains(QRegularExpression(R"(last run 4 \(optimised\): \d+\.\d ms$)")))
            << status->text().toStdString();
        for (int step = 0; step < 4; ++step)
            QTest::keyClick(comparison, Qt::Key_Plus);

        const int w = comparison->width();
        const int h = status->y();
        QImage shown = comparison->grab().toImage();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                EXPECT_EQ(shown.pixel(MiddleOfPixel({0, 0, w / 2, h}, x, y)), RgbOf(Inverted(PictureAt(x, y))));
                EXPECT_EQ(shown.pixel(MiddleOfPixel({w / 2, 0, w - w / 2, h}, x, y)), RgbOf(Grey(PictureAt(x, y))));
            }

        QTest::keyClick(comparison, Qt::Key_3);
        EXPECT_TRUE(status->text().startsWith("|now - before| x 1")) << status->text().toStdString();
        shown = comparison->grab().toImage();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const Pixel before = Inverted(PictureAt(x, y));
                const auto apart = [&](int c) { return std::abs(before[c] - 7); };
                EXPECT_EQ(shown.pixel(MiddleOfPixel({0, 0, w, h}, x, y)), qRgb(apart(2), apart(1), apart(0)));
            }
        comparison->close();
    });
}

// The tree's threshold: its parameter's row shows beside the window, End
// sets the highest level, a typed level sets that one, and a save of another
// formula keeps it; the main window keeps the keyboard and its design.
TEST(LiveOperation, AParameterTunesTheOperationAndKeepsItsValueAcrossSaves)
{
    LiveOperations live;
    RunWindow([&] {
        ASSERT_TRUE(PressFourWith(live, FileOfTheTree("Threshold.cpp")));
        EXPECT_EQ(Result(), PictureChangedBy(ThresholdAt(128)));
        ASSERT_NE(ParametersWindow(), nullptr);
        const QList<QSlider*> sliders = ParametersWindow()->findChildren<QSlider*>();
        ASSERT_EQ(sliders.size(), 1);
        EXPECT_EQ(sliders.front()->accessibleName(), "level");
        EXPECT_EQ(ParameterControl<QLineEdit>("level value")->text(), "128");
        EXPECT_FALSE(ParametersWindow()->frameGeometry().intersects(Window()->frameGeometry()))
            << ParametersWindow()->width() << " x " << ParametersWindow()->height();
        EXPECT_EQ(FocusedName(), "Button4");
        EXPECT_EQ(Window()->pos(), kDesignedPlace);

        QTest::keyClick(ParameterSlider("level"), Qt::Key_End);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(ThresholdAt(255)); }, kBuildWaitMs));
        EXPECT_EQ(ParameterControl<QLineEdit>("level value")->text(), "255");

        TypeValue("level", "17");
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(ThresholdAt(17)); }, kBuildWaitMs));
        EXPECT_EQ(ParameterSlider("level")->value(), 17);

        std::string otherFormula = FileOfTheTree("Threshold.cpp");
        const std::string white = "? 255 : 0";
        otherFormula.replace(otherFormula.find(white), white.size(), "? 200 : 0");
        const int optimisedLoads = live.Noted().OptimisedLoads();
        live.Save(otherFormula);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(ThresholdAt(17, 200)); }, kBuildWaitMs));
        EXPECT_EQ(ParameterControl<QLineEdit>("level value")->text(), "17");

        // Once the optimised module has taken the quick one's place: while
        // it loads, the key would be dropped, as all input is.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return live.Noted().OptimisedLoads() > optimisedLoads && !RunnerAtWork(); }, kBuildWaitMs));
        QTest::keyClick(ParameterSlider("level"), Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(ThresholdAt(128, 200)); }, kBuildWaitMs));

        live.Save(kInvert);
        ASSERT_TRUE(QTest::qWaitFor([] { return Result() == PictureChangedBy(Inverted); }, kBuildWaitMs));
        EXPECT_EQ(ParametersWindow(), nullptr);
    });
}

// The tree's gamma, its value typed.
TEST(LiveOperation, TheTunedGammaOfTheTreeRunsWithTheValueTyped)
{
    LiveOperations live;
    RunWindow([&] {
        ASSERT_TRUE(PressFourWith(live, FileOfTheTree("Gamma.cpp")));
        EXPECT_EQ(Result(), PictureChangedBy([](Pixel pixel) { return pixel; }));
        TypeValue("gamma", "2.5");
        const auto gamma = [](Pixel pixel) {
            for (std::uint8_t& value : pixel)
                value = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(value / 255.0, 1.0 / 2.5)));
            return pixel;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return Result() == PictureChangedBy(gamma); }, kBuildWaitMs));
        EXPECT_EQ(ParameterControl<QLineEdit>("gamma value")->text(), "2.5");
    });
}

// A name declared twice with other bounds gives the box, naming the file,
// the lines and the parameter.
TEST(LiveOperation, AParameterDeclaredTwiceWithOtherBoundsGivesTheBox)
{
    LiveOperations live;
    live.Save("#include <ForEachPixel.h>\n"
              "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
              "std::int32_t height)\n"
              "{\n"
              "    const int level = Parameter(\"level\", 0, 255, 128);\n"
              "    const int again = Parameter(\"level\", 0, 100, 50);\n"
              "    ForEachPixel(plane, width, height, [&](std::uint8_t& blue, std::uint8_t&, std::uint8_t&) {\n"
              "        blue = level + again;\n"
              "    });\n"
              "}\n");
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        const std::vector<Pixel> before = Result();
        EXPECT_EQ(ErrorBoxOf([] { Press("Button4"); }),
                  "operations/Button4.cpp:5: the parameter \"level\" is declared here from 0 to 100, and at line 4 "
                  "from 0 to 255: a parameter keeps its kind and its bounds.");
        EXPECT_EQ(Result(), before);
        EXPECT_EQ(ParametersWindow(), nullptr);
    });
}

// A drag on an operation that takes 0.3 s a run: each value that comes while
// a run goes on takes the place of the one waiting, the drag ends on the
// last value's result after three runs (the press's, the first value's, the
// newest's), and the window's buttons are held meanwhile.
TEST(LiveOperation, ADragRunsTheNewestValueAndEndsOnTheLast)
{
    LiveOperations live;
    const std::string slow = "#include <ForEachPixel.h>\n"
                             "#include <chrono>\n"
                             "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, "
                             "std::int32_t width, std::int32_t height)\n"
                             "{\n"
                             "    static int runs = 0;\n"
                             "    ++runs;\n"
                             "    const int level = Parameter(\"level\", 0, 255, 0);\n"
                             "    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);\n"
                             "    while (std::chrono::steady_clock::now() < until) {\n"
                             "    }\n"
                             "    ForEachPixel(plane, width, height, [&](std::uint8_t& blue, std::uint8_t& green, "
                             "std::uint8_t& red) {\n"
                             "        blue = runs; green = level; red = 0;\n"
                             "    });\n"
                             "}\n";
    RunWindow([&] {
        ASSERT_TRUE(PressFourWith(live, slow));
        ASSERT_EQ(ResultAt(0, 0), (Pixel{1, 0, 0}));
        QSlider* slider = ParameterSlider("level");
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        for (int level = 10; level <= 100; level += 10)
            slider->setSliderPosition(level);
        EXPECT_TRUE(RunnerAtWork());
        QTest::mouseClick(ControlWidget("Button1"), Qt::LeftButton);
        slider->setSliderDown(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork() && ResultAt(0, 0)[1] == 100; }, kBuildWaitMs));
        EXPECT_EQ(ResultAt(0, 0), (Pixel{3, 100, 0}));
        EXPECT_EQ(Result(), PictureChangedBy([](Pixel) { return Pixel{3, 100, 0}; }));
    });
}

namespace {

// The progress window of a run, where it is on show.
QWidget* ProgressOnShow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "readingProgress" && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// On an operation that takes 0.8 s a run, the run of a drag shows no
// progress window, while the run of a key, a value let go, shows it with
// Cancel, which ends it.
TEST(LiveOperation, OnlyARunForAValueLetGoShowsItsProgress)
{
    LiveOperations live;
    live.Save("#include <ForEachPixel.h>\n"
              "#include <chrono>\n"
              "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, "
              "std::int32_t height)\n"
              "{\n"
              "    const int level = Parameter(\"level\", 0, 255, 0);\n"
              "    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);\n"
              "    while (std::chrono::steady_clock::now() < until) {\n"
              "    }\n"
              "    ForEachPixel(plane, width, height, [&](std::uint8_t& blue, std::uint8_t&, std::uint8_t&) {\n"
              "        blue = level;\n"
              "    });\n"
              "}\n");
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
        Press("Button4");
        QSlider* slider = ParameterSlider("level");
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        slider->setSliderPosition(20);
        ASSERT_TRUE(RunnerAtWork());
        bool shownInTheDrag = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                shownInTheDrag = shownInTheDrag || ProgressOnShow() != nullptr;
                return !RunnerAtWork();
            },
            kBuildWaitMs));
        EXPECT_FALSE(shownInTheDrag);
        EXPECT_EQ(ResultAt(0, 0)[0], 20);
        slider->setSliderDown(false);

        QTest::keyClick(slider, Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([] { return ProgressOnShow() != nullptr; }, kBuildWaitMs));
        auto* cancel = ProgressOnShow()->findChild<QPushButton*>("readingCancel");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
        EXPECT_EQ(ResultAt(0, 0)[0], 20);
    });
}

// A drag of a parameter is one change of the result, however many values it
// shows: the result before it began against the one at its end. A key's step
// after it is a change of its own.
TEST(LiveOperation, ADragOfAParameterIsOneChangeOfTheResult)
{
    LiveOperations live;
    const std::string levelled = "#include <ForEachPixel.h>\n"
                                 "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, "
                                 "std::int32_t width, std::int32_t height)\n"
                                 "{\n"
                                 "    const int level = Parameter(\"level\", 0, 255, 0);\n"
                                 "    ForEachPixel(plane, width, height, [&](std::uint8_t& blue, std::uint8_t& green, "
                                 "std::uint8_t& red) {\n"
                                 "        blue = green = red = static_cast<std::uint8_t>(level);\n"
                                 "    });\n"
                                 "}\n";
    const auto before = [] {
        const TBitmap& kept = *Form1->ResultRecord.Before().GetBitmap();
        const std::uint8_t* pixel = kept.ScanLine(0);
        return Pixel{pixel[0], pixel[1], pixel[2]};
    };
    RunWindow([&] {
        ASSERT_TRUE(PressFourWith(live, levelled));
        ASSERT_EQ(ResultAt(0, 0), (Pixel{0, 0, 0}));
        EXPECT_FALSE(Form1->ResultRecord.HasBefore());
        QSlider* slider = ParameterSlider("level");
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        for (const int level : {10, 20, 30}) {
            slider->setSliderPosition(level);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !RunnerAtWork() && ResultAt(0, 0)[0] == level; }, kBuildWaitMs));
        }
        slider->setSliderDown(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork(); }, kBuildWaitMs));
        ASSERT_TRUE(Form1->ResultRecord.HasBefore());
        EXPECT_EQ(before(), (Pixel{0, 0, 0}));
        EXPECT_EQ(ResultAt(0, 0), (Pixel{30, 30, 30}));

        QTest::keyClick(slider, Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunnerAtWork() && ResultAt(0, 0)[0] == 31; }, kBuildWaitMs));
        EXPECT_EQ(before(), (Pixel{30, 30, 30}));
    });
}
