// The watch of the operation files alone: what each kind of save leads it
// to build, the builds that a new save or its end stop, and the modules kept
// from one start to the next. Real compiles, with the build's own commands,
// of files in a temporary operations folder.

#include "WindowTesting.h"

#include <ModuleSymbols.h>
#include <OperationWatch.h>
#include <OwnOperation.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A build under the sanitizers compiles far more slowly.
constexpr int kBuildWaitMs = 120000;

// A whole operation file whose version shows in the module: it defines
// VersionN() beside the operation. `salt` makes it new to the cache.
std::string Version(int version, const std::string& salt = "")
{
    return "// " + salt + "\n"
           "void Button4Operation(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, std::int32_t) {}\n"
           "int Version" + std::to_string(version) + "() { return 0; }\n";
}

// As Version, with a 3 x 3 blur for an operation: code whose optimised
// build takes about twice as long as its quick one.
std::string BlurVersion(int version, const std::string& salt)
{
    return "// " + salt + "\n"
           "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, "
           "std::int32_t height)\n"
           "{\n"
           "    ForEachPixelInParallel<1>(plane, source, width, height, [](const auto& source, std::int32_t x, "
           "std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {\n"
           "        const auto mean = [&](int channel) {\n"
           "            int sum = 0;\n"
           "            for (int dy = -1; dy <= 1; ++dy)\n"
           "                for (int dx = -1; dx <= 1; ++dx)\n"
           "                    sum += source.Channel(channel, x + dx, y + dy);\n"
           "            return static_cast<std::uint8_t>(sum / 9);\n"
           "        };\n"
           "        blue = mean(0); green = mean(1); red = mean(2);\n"
           "    });\n"
           "}\n"
           "int Version" + std::to_string(version) + "() { return 0; }\n";
}

// A file whose compile takes minutes: a constant evaluated in billions of
// steps. `variant` makes one such file differ from another.
std::string SlowToCompile(int variant)
{
    return "constexpr long Slow()\n"
           "{\n"
           "    long sum = 0;\n"
           "    for (long i = 0; i < 200000; ++i)\n"
           "        for (long j = 0; j < 200000; ++j)\n"
           "            sum += i ^ j ^ " + std::to_string(variant) + ";\n"
           "    return sum;\n"
           "}\n"
           "constexpr long slow = Slow();\n";
}

// As editors save: a new file renamed over the old one.
void SaveByRename(const fs::path& file, const std::string& text)
{
    const fs::path written = file.string() + ".new";
    std::ofstream(written) << text;
    fs::rename(written, file);
}

// The running processes whose working folder is `folder`: the compiler's.
std::set<pid_t> ProcessesWorkingIn(const fs::path& folder)
{
    std::set<pid_t> processes;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // An ended process that no one has reaped yet runs no more.
        std::ifstream status(entry.path() / "stat");
        std::string line;
        std::getline(status, line);
        const std::size_t state = line.rfind(')');
        if (state == std::string::npos || state + 2 >= line.size() || line[state + 2] == 'Z')
            continue;
        if (fs::read_symlink(entry.path() / "cwd", error) == folder)
            processes.insert(std::stoi(name));
    }
    return processes;
}

bool AnyRuns(const std::set<pid_t>& processes)
{
    for (pid_t process : processes)
        if (::kill(process, 0) == 0) {
            std::ifstream status("/proc/" + std::to_string(process) + "/stat");
            std::string line;
            std::getline(status, line);
            const std::size_t state = line.rfind(')');
            if (state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z')
                return true;
        }
    return false;
}

// The box beside the window that tells of a file that does not build.
QMessageBox* BuildBox()
{
    for (QMessageBox* box : Window()->findChildren<QMessageBox*>())
        if (box->isVisible() && !box->isModal())
            return box;
    return nullptr;
}

// The optimisation a module was compiled with, as its line tables name the
// compiler and its flags: the last -O flag.
std::string OptimisationOf(const std::string& module)
{
    std::ifstream file(module, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t producer = bytes.find("GNU C++");
    if (producer == std::string::npos)
        return "";
    std::istringstream words(bytes.substr(producer, bytes.find('\0', producer) - producer));
    std::string word, optimisation;
    while (words >> word)
        if (word.starts_with("-O"))
            optimisation = word;
    return optimisation;
}

// An operations folder in a temporary folder, and a watch of it that notes
// each module it hands over, with its version (0 for a module without one)
// and its optimisation, the removals, and the builds and runs it asks for.
// Each load ends loaded.
class WatchedFolder {
public:
    WatchedFolder() : folder_(temporary_.Path() / "operations") { fs::create_directory(folder_); }

    const fs::path& Folder() const { return folder_; }
    fs::path File() const { return folder_ / "Button4.cpp"; }
    // Beside the operations folder: files that the watch does not see but
    // through a link.
    const fs::path& Outside() const { return temporary_.Path(); }
    const std::vector<int>& Handed() const { return handed_; }
    const std::vector<std::string>& Modules() const { return modules_; }
    const std::vector<std::string>& Optimisations() const { return optimisations_; }
    int Removals() const { return removals_; }
    int BuiltEvents() const { return built_; }
    int Runs() const { return runs_; }

    void Start(TWatchSettings settings = {})
    {
        watch_ = TOperationWatch::Start(
            folder_.c_str(), Form1->OperationFiles(), ProgramBuildFolder(), OwnOperationsFolder(), *Form1,
            {.OnBuilt = [this](const String&) { ++built_; },
             .OnHandover =
                 [this](const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded) {
                     modules_.push_back(handover.Module.str());
                     optimisations_.push_back(OptimisationOf(handover.Module.str()));
                     handed_.push_back(0);
                     for (const std::string& function : FunctionsDefinedBy(handover.Module, "Button4.cpp"))
                         if (function.starts_with("_Z8Version"))
                             handed_.back() = function[10] - '0';
                     lastHandedKind_ = handover.Kind;
                     runs_ += handover.Run == THandoverRun::Shown;
                     QTimer::singleShot(0, [loaded = std::move(loaded)] {
                         loaded({TLoadOutcome::Ending::Loaded, {}, 0});
                     });
                 },
             .OnRemoved = [this](const String&) { ++removals_; }},
            settings);
        ASSERT_NE(watch_, nullptr);
    }
    void Stop() { watch_.reset(); }

    // Whether the watch hands over the optimised module of `version` last,
    // after what it showed before, and that version then rests.
    bool Shows(int version)
    {
        const bool shown = QTest::qWaitFor(
            [&] {
                return handed_.size() > shownUpTo_ && handed_.back() == version
                       && lastHandedKind_ == TModuleBuild::Optimised;
            },
            kBuildWaitMs);
        shownUpTo_ = handed_.size();
        return shown;
    }

private:
    TemporaryFolder temporary_;
    fs::path folder_;
    std::unique_ptr<TOperationWatch> watch_;
    std::vector<int> handed_;
    std::vector<std::string> modules_;
    std::vector<std::string> optimisations_;
    TModuleBuild lastHandedKind_ = TModuleBuild::Quick;
    std::size_t shownUpTo_ = 0;
    int removals_ = 0;
    int built_ = 0;
    int runs_ = 0;
};

} // namespace

// Each kind of save that ends the watch of the file it watched: the watch
// follows the path, builds what it now names, and sees a later write into it.
TEST(OperationWatch, FollowsThePathThroughEveryKindOfSave)
{
    struct Case {
        const char* what;
        std::function<void(const WatchedFolder&)> prepare;
        std::function<void(const WatchedFolder&)> save;
    };
    // Held open by another until the case ends.
    std::vector<int> held;
    const Case cases[] = {
        {"a hard-linked file deleted and made again",
         [](const WatchedFolder& live) {
             std::ofstream(live.Outside() / "other.cpp") << Version(1);
             fs::create_hard_link(live.Outside() / "other.cpp", live.File());
         },
         [](const WatchedFolder& live) {
             fs::remove(live.File());
             std::ofstream(live.File()) << Version(2);
         }},
        {"a symbolic link pointed at another file",
         [](const WatchedFolder& live) {
             std::ofstream(live.Outside() / "a.cpp") << Version(1);
             fs::create_symlink(live.Outside() / "a.cpp", live.File());
         },
         [](const WatchedFolder& live) {
             std::ofstream(live.Outside() / "b.cpp") << Version(2);
             fs::create_symlink(live.Outside() / "b.cpp", live.Folder() / "link.new");
             fs::rename(live.Folder() / "link.new", live.File());
         }},
        {"a file held open by another during a rename",
         [](const WatchedFolder& live) { std::ofstream(live.File()) << Version(1); },
         [&held](const WatchedFolder& live) {
             held.push_back(::open(live.File().c_str(), O_RDONLY | O_CLOEXEC));
             SaveByRename(live.File(), Version(2));
         }},
        {"the operations folder deleted and restored",
         [](const WatchedFolder& live) { std::ofstream(live.File()) << Version(1); },
         [](const WatchedFolder& live) {
             fs::remove_all(live.Folder());
             // Restored once the watch has seen it go, as a checkout does later.
             EXPECT_TRUE(QTest::qWaitFor([&] { return live.Removals() == 1; }, kBuildWaitMs));
             fs::create_directory(live.Folder());
             std::ofstream(live.File()) << Version(2);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        WatchedFolder live;
        test.prepare(live);
        RunWindow([&] {
            live.Start();
            ASSERT_TRUE(live.Shows(1));
            test.save(live);
            ASSERT_TRUE(live.Shows(2));
            // Written in place, through whatever the path now names.
            std::ofstream(live.File()) << Version(3);
            EXPECT_TRUE(live.Shows(3));
        });
        for (int descriptor : held)
            ::close(descriptor);
        held.clear();
    }
}

namespace {

// Whether `handed` holds the modules handed on for `versions`, one letter a
// version: for one built ('B'), the quick module and then the optimised one,
// or the optimised one alone where it was built first, as on a busy machine;
// for one kept from before ('K'), the optimised one alone.
::testing::AssertionResult HandedOnFor(const std::vector<std::string>& handed, const std::string& versions)
{
    std::size_t at = 0;
    for (const char version : versions) {
        if (version == 'B' && at < handed.size() && handed[at] == "-Og")
            ++at;
        if (at == handed.size() || handed[at] != "-O3")
            return ::testing::AssertionFailure() << "handed on: " << ::testing::PrintToString(handed);
        ++at;
    }
    if (at != handed.size())
        return ::testing::AssertionFailure() << "handed on: " << ::testing::PrintToString(handed);
    return ::testing::AssertionSuccess();
}

} // namespace

// Each save is built twice at once: the quick module is handed on and run
// first, and the optimised one, which gives the same bytes, then takes its
// place without ending a run or starting one. A module kept from before is
// the optimised one, handed on and run alone.
TEST(OperationWatch, TheQuickModuleShowsFirstAndTheOptimisedOneTakesItsPlace)
{
    WatchedFolder live;
    const std::string salt = live.Folder().string();
    std::ofstream(live.File()) << BlurVersion(1, salt);
    RunWindow([&] {
        live.Start();
        ASSERT_TRUE(live.Shows(1));
        EXPECT_TRUE(HandedOnFor(live.Optimisations(), "B"));
        EXPECT_EQ(live.BuiltEvents(), 1);
        EXPECT_EQ(live.Runs(), 1);

        SaveByRename(live.File(), BlurVersion(2, salt));
        ASSERT_TRUE(live.Shows(2));
        SaveByRename(live.File(), BlurVersion(1, salt));
        ASSERT_TRUE(live.Shows(1));
        EXPECT_TRUE(HandedOnFor(live.Optimisations(), "BBK"));
        EXPECT_EQ(live.BuiltEvents(), 3);
        EXPECT_EQ(live.Runs(), 3);
    });
}

// A start with files built before builds nothing: the optimised module is
// handed over alone, without the quick one that a build shows first (of a
// blur, whose optimised build takes longer). A file saved back as it was
// loads at once too, each time from a copy of its own.
TEST(OperationWatch, KeptModulesLoadWithoutABuild)
{
    WatchedFolder live;
    const std::string salt = live.Folder().string();
    std::ofstream(live.File()) << BlurVersion(1, salt);
    RunWindow([&] {
        live.Start();
        ASSERT_TRUE(live.Shows(1));
        EXPECT_TRUE(HandedOnFor(live.Optimisations(), "B"));
        live.Stop();

        live.Start();
        ASSERT_TRUE(live.Shows(1));
        EXPECT_TRUE(HandedOnFor(live.Optimisations(), "BK"));

        SaveByRename(live.File(), BlurVersion(2, salt));
        ASSERT_TRUE(live.Shows(2));
        SaveByRename(live.File(), BlurVersion(1, salt));
        ASSERT_TRUE(live.Shows(1));
        EXPECT_TRUE(HandedOnFor(live.Optimisations(), "BKBK"));
        const std::set<std::string> modules(live.Modules().begin(), live.Modules().end());
        EXPECT_EQ(modules.size(), live.Modules().size());
    });
}

// A save during a build ends every process of that build, the compiler's
// own among them, and so does the watch's end.
TEST(OperationWatch, ANewSaveAndTheEndStopTheWholeBuild)
{
    WatchedFolder live;
    const fs::path working = live.Outside();
    std::ofstream(live.File()) << SlowToCompile(1);
    RunWindow([&] {
        live.Start();
        std::set<pid_t> first;
        // The driver, and the compiler proper that it starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (first = ProcessesWorkingIn(working)).size() >= 2; }, kBuildWaitMs));
        SaveByRename(live.File(), SlowToCompile(2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !AnyRuns(first); }, kBuildWaitMs));
        std::set<pid_t> second;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                second = ProcessesWorkingIn(working);
                return second.size() >= 2 && !AnyRuns(first);
            },
            kBuildWaitMs));
        live.Stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !AnyRuns(second); }, kBuildWaitMs));
    });
}

// A compile that takes longer than the limit is ended, and the box says so.
TEST(OperationWatch, ACompileOverTheLimitIsEndedWithABox)
{
    WatchedFolder live;
    std::ofstream(live.File()) << SlowToCompile(3);
    RunWindow([&] {
        live.Start({.BuildLimitSeconds = 1});
        ASSERT_TRUE(QTest::qWaitFor([] { return BuildBox() != nullptr; }, kBuildWaitMs));
        EXPECT_EQ(BuildBox()->text(), "operations/Button4.cpp took more than 1 s to compile, so its build was ended. "
                                      "Its compiler's output so far is on standard error.");
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesWorkingIn(live.Outside()).empty(); }, kBuildWaitMs));
    });
}
