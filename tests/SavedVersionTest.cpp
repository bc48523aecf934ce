// One saved version of an operation file, and the versions saved after it,
// driven by hand as the watch drives them: fake builds and loads end when a
// step says, and the window is idle when a step says. The modules are empty
// files in a temporary folder.

#include <QtBridge.h>
#include <SavedVersion.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using State = SavedVersion::State;

// The messages expected below are made from these names: they begin with the path, name the
// function, and quote the declaration where a module lacks that function. HandOver checks that the
// first name comes back as the handover's file.
const OperationFileNames kFile{"Button4.cpp", "operations/Button4.cpp", "Button4Operation",
                               "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, "
                               "std::int32_t width, std::int32_t height)"};
// No build here runs into this limit by time: a step ends one with TimedOut, and the number
// appears only in the box's text, as "60 s".
constexpr int kBuildLimitSeconds = 60;

const std::string kRefusal = "operations/Button4.cpp: its module stopped while loading, in a static initialiser, "
                             "with an abort at operations/Button4.cpp:6.";
const std::string kError = "operations/Button4.cpp:8:16: error: ‘x’ was not declared in this scope";
// What an optimised build beside a quick one kept from the terminal.
const std::string kKeptOutput = kError + "\n";

// How a version is built.
enum class Builds { QuickBeside, KeptModule };

std::string KindName(TModuleBuild kind)
{
    return kind == TModuleBuild::Quick ? "quick" : "optimised";
}

// The versions of Button4.cpp, each saved after the one before, with the
// watch's file as the test sees it: what the program is told, the box's
// text, the terminal's lines and the module in force. Modules and builds are
// named by their version and kind: "2-quick".
class File : public VersionOwner, public VersionBuilds {
public:
    // "built", "removed", and each handover: "2-quick shown", "2-optimised in
    // place of quick".
    std::vector<std::string> events;
    // The builds that were ended before they ended of themselves.
    std::vector<std::string> ended;
    // Holds only the latest text, since Say replaces it; empty means that the box is closed or was
    // not opened.
    std::string box;
    std::vector<std::string> told;

    // A new version, which ends the one before.
    void Save(Builds builds)
    {
        if (!versions_.empty())
            versions_.back()->End();
        // Set before the version is made, because its constructor already asks Start for the
        // builds, and Start reads this.
        nextBuilds_ = builds;
        VersionOwner& owner = *this;
        versions_.push_back(std::make_unique<SavedVersion>(kFile, kBuildLimitSeconds, owner, *this));
    }

    // Ends a running fake build as the step asks: takes it off the list, makes the outcome that
    // belongs to its kind and ending, and passes that to the version's callback, which may in turn
    // end the other build or show a box.
    void BuildEnds(int version, TModuleBuild kind, BuildEnd::Ending ending)
    {
        const std::string name = Name(version, kind);
        const auto running = running_.find(name);
        if (running == running_.end()) {
            ADD_FAILURE() << "no build " << name << " runs";
            return;
        }
        // Both are copied and the entry is erased before the callback runs. The callback may
        // destroy the FakeBuild, whose destructor would otherwise still find the entry and note
        // the build as ended early.
        const auto [done, builds] = running->second;
        running_.erase(running);
        // The build times return in the terminal's lines: 0.5 gives "quick build 0.500 s", and a
        // kept module, which took no compiling, gives "optimised build 0.000 s".
        BuildEnd end{ending, {}, builds == Builds::KeptModule ? 0 : kind == TModuleBuild::Quick ? 0.5 : 1.0, {}, {}};
        // An empty file is enough, as the loads are fake too; HandOver checks that it exists, and
        // ModulesLeft shows whether it is gone.
        if (ending == BuildEnd::Ending::Defines) {
            const std::filesystem::path module = folder_.Path() / (name + ".so");
            std::ofstream{module};
            end.module = PathToQString(module);
        }
        if (ending == BuildEnd::Ending::DoesNotCompile)
            end.said = QString::fromStdString(kError);
        // Only an optimised build with a quick one beside it holds back its output, and here only
        // when it does not define the function, so the version has to decide whether to pass that
        // output on.
        if (kind == TModuleBuild::Optimised && builds == Builds::QuickBeside && ending != BuildEnd::Ending::Defines)
            end.kept = QString::fromStdString(kKeptOutput);
        done(kind, end);
    }

    // The steps that waited for the window to be idle; those they ask for
    // wait for the next time.
    void Idle()
    {
        std::vector<std::function<void()>> steps;
        // The steps are taken out first: one that calls WhenIdle while they run adds to
        // idleSteps_, which would upset a loop over that same vector and could run the new step in
        // this turn.
        steps.swap(idleSteps_);
        for (const std::function<void()>& step : steps)
            step();
    }

    // Needs a handover before it: the callback is there only between HandOver and the load's end,
    // and is taken out before it is called.
    void LoadEnds(int version, TModuleBuild kind, const TLoadOutcome& outcome) { LoadUnderWay(version, kind)(outcome); }

    // How the program tells the version that the load has ended.
    std::function<void(const TLoadOutcome&)> LoadUnderWay(int version, TModuleBuild kind)
    {
        const auto load = loads_.find(Name(version, kind));
        if (load == loads_.end()) {
            ADD_FAILURE() << "no load of " << Name(version, kind) << " is under way";
            // A callback that does nothing lets LoadEnds call the result without a check, after
            // the failure has been recorded.
            return [](const TLoadOutcome&) {};
        }
        const std::function<void(const TLoadOutcome&)> loaded = std::move(load->second);
        loads_.erase(load);
        return loaded;
    }

    // An empty string stands for no module in force, as in the inForce of the cases.
    std::string InForce() const { return inForce_ ? StemOf(inForce_->Path()) : ""; }
    // Needs at least one Save before it.
    State Latest() const { return versions_.back()->Now(); }

    // The versions go, as with the watch: what stays on disk.
    std::vector<std::string> ModulesLeft()
    {
        // Destroying the versions ends the builds still running, which adds to `ended`, and lets
        // go of their modules. The module in force belongs to inForce_ and so outlasts them.
        // Latest must not be called after this.
        versions_.clear();
        std::vector<std::string> left;
        for (const std::string& name : folder_.Names())
            left.push_back(std::filesystem::path(name).stem().string());
        return left;
    }

private:
    static std::string Name(int version, TModuleBuild kind) { return std::to_string(version) + "-" + KindName(kind); }
    static std::string StemOf(const QString& module)
    {
        return std::filesystem::path(module.toStdString()).stem().string();
    }

    StartedBuilds Start(Ended done) override
    {
        // The version being made is not yet in versions_, since push_back gets it only once its
        // constructor has returned; hence the first version counts 0 + 1 = 1.
        const int version = static_cast<int>(versions_.size()) + 1;
        // Both builds get a copy of the same callback and are told apart by the kind passed to it.
        // A null quick build means that the optimised one runs alone.
        StartedBuilds started{Running(Name(version, TModuleBuild::Optimised), done), nullptr};
        if (nextBuilds_ == Builds::QuickBeside)
            started.quick = Running(Name(version, TModuleBuild::Quick), done);
        return started;
    }

    // A fake build, which notes an end before its own.
    class FakeBuild : public RunningBuild {
    public:
        FakeBuild(File& file, std::string name) : file_(file), name_(std::move(name)) {}
        ~FakeBuild() override
        {
            // erase gives 1 only while the build is still running, as BuildEnds takes the entry
            // out first; so a build that ended of itself is not noted here.
            if (file_.running_.erase(name_))
                file_.ended.push_back(name_);
        }

    private:
        File& file_;
        std::string name_;
    };

    std::unique_ptr<RunningBuild> Running(const std::string& name, Ended done)
    {
        // The way the version is built is kept with the entry, because a newer Save may change
        // nextBuilds_ before this build ends.
        running_[name] = {std::move(done), nextBuilds_};
        return std::make_unique<FakeBuild>(*this, name);
    }

    void WhenIdle(std::function<void()> step) override { idleSteps_.push_back(std::move(step)); }
    void Built() override { events.push_back("built"); }
    void HandOver(const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded) override
    {
        const std::string module = StemOf(ToQString(handover.Module));
        EXPECT_EQ(handover.File, "Button4.cpp");
        // The module must come with the kind it was built as, and must still exist when handed
        // over: "2-quick.so" gives the stem "2-quick", which has to end with "quick".
        EXPECT_TRUE(module.ends_with(KindName(handover.Kind))) << module;
        EXPECT_TRUE(std::filesystem::exists(handover.Module.str())) << module;
        events.push_back(module + (handover.Run == THandoverRun::Shown ? " shown" : " in place of quick"));
        loads_[module] = std::move(loaded);
    }
    void Removed() override
    {
        events.push_back("removed");
        inForce_.reset();
    }
    void BuiltFrom(const QStringList&) override {}
    // emplace destroys the module held before and then takes over the new one, so one module at
    // most is in force, and the replaced one's file is expected to go with it.
    void InForce(ModuleFile module) override { inForce_.emplace(std::move(module)); }
    // Decides between the two texts for a version that does not compile: with a module in force,
    // the box adds that the operation loaded before stays.
    bool HasOperationInForce() const override { return inForce_.has_value(); }
    void Say(const QString& text) override { box = text.toStdString(); }
    void Tell(const QString& text) override { told.push_back(text.toStdString()); }

    // Declared before the modules and versions, so that it is destroyed after them and their files
    // still have a folder when they go.
    TemporaryFolder folder_;
    Builds nextBuilds_ = Builds::QuickBeside;
    struct Build {
        Ended done;
        Builds builds;
    };
    // Builds not ended yet, by names such as "1-optimised"; BuildEnds or the FakeBuild's
    // destructor removes an entry, whichever comes first.
    std::map<std::string, Build> running_;
    std::map<std::string, std::function<void(const TLoadOutcome&)>> loads_;
    std::vector<std::function<void()>> idleSteps_;
    std::optional<ModuleFile> inForce_;
    // Last, so that they go first.
    std::vector<std::unique_ptr<SavedVersion>> versions_;
};

using Step = std::function<void(File&)>;

// Makes a step without taking it: the functions from here to Cancelled return closures that hold
// their arguments by value, and the File is touched only when Drive runs them.
Step Save(Builds builds = Builds::QuickBeside)
{
    return [builds](File& file) { file.Save(builds); };
}

Step Built(int version, TModuleBuild kind, BuildEnd::Ending ending = BuildEnd::Ending::Defines)
{
    return [=](File& file) { file.BuildEnds(version, kind, ending); };
}

Step Idle()
{
    return [](File& file) { file.Idle(); };
}

// Comes after an Idle that handed the module over; otherwise no load is found and the test fails.
// The 0.01 is the load time in seconds, told as "load 0.010 s".
Step Loaded(int version, TModuleBuild kind)
{
    return [=](File& file) { file.LoadEnds(version, kind, {TLoadOutcome::Ending::Loaded, {}, 0.01}); };
}

Step Refused(int version, TModuleBuild kind)
{
    return [=](File& file) { file.LoadEnds(version, kind, {TLoadOutcome::Ending::Refused, kRefusal}); };
}

// Gives no reason, unlike Refused, and the box is expected to stay empty.
Step Cancelled(int version, TModuleBuild kind)
{
    return [=](File& file) { file.LoadEnds(version, kind, {TLoadOutcome::Ending::Cancelled, {}}); };
}

void Drive(File& file, const std::vector<Step>& steps)
{
    for (const Step& step : steps)
        step(file);
}

using enum TModuleBuild;
using enum BuildEnd::Ending;

} // namespace

// googletest finds this by argument-dependent lookup, which searches the namespace that holds
// SavedVersion. Inside the unnamed namespace above it would not be found, and a failure would not
// show the state's name.
void PrintTo(State state, std::ostream* out)
{
    // In the order of State's values, since the value is the index; a state added or moved there
    // needs the same change here.
    constexpr const char* names[] = {"Building",         "QuickLoading", "QuickInForce", "OptimisedLoading",
                                     "OptimisedInForce", "NotBuilt",     "Refused",      "Ended"};
    *out << names[static_cast<int>(state)];
}

// What becomes of each version's modules, whatever order its builds, its
// loads, the window's idle time and the newer saves come in. Once the
// versions have gone, only the module in force is left on disk.
TEST(SavedVersion, HandsOverTheModulesOfItsOwnBuildsAlone)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
        // The module in force after the last step, or empty for none; it is also the one file that
        // may be left on disk.
        std::string inForce;
        std::string box;
        std::vector<std::string> ended;
        State latest;
    };
    const std::string doesNotCompile = "operations/Button4.cpp does not compile:\n\n" + kError
                                       + "\n\nThe compiler's whole output is on standard error.";
    const std::string doesNotCompileWithOneInForce =
        "operations/Button4.cpp does not compile, and the operation loaded before stays in force:\n\n" + kError
        + "\n\nThe compiler's whole output is on standard error.";
    const std::string definesNoFunction =
        "operations/Button4.cpp defines no Button4Operation, so it gives its button no operation, and the result view "
        "still shows what it showed before. It must read:\n\n" + kFile.declaration.toStdString();
    // Contains kBuildLimitSeconds as a literal 60, so the two have to change together.
    const std::string quickStays =
        "operations/Button4.cpp took more than 60 s to compile with full optimisation, so that build was ended: its "
        "quick build stays in force, and runs more slowly. Its compiler's output so far is on standard error.";
    // The full course of a version: Idle hands a built module over and Loaded puts it in force,
    // first for the quick one and then for the optimised one.
    const std::vector<Step> optimisedInForce = {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised),
                                                Idle(), Loaded(1, Optimised)};
    const std::vector<std::string> bothHandedOver = {"built", "1-quick shown", "1-optimised in place of quick"};
    // "built" comes once per version, with its first usable module. In the second case the
    // optimised build ends while 1-quick loads, so the Idle after it must hand nothing over; the
    // Idle after Loaded(1, Quick) then gives "1-optimised in place of quick". In the third case
    // neither module has been handed over when Idle comes, so the quick one is skipped and the
    // optimised one is "shown".
    const Case cases[] = {
        {"the quick module shows first, and the optimised one takes its place once the quick one is loaded",
         optimisedInForce, bothHandedOver, "1-optimised", "", {}, State::OptimisedInForce},
        {"an optimised module built while the quick one loads waits for that load",
         {Save(), Built(1, Quick), Idle(), Built(1, Optimised), Idle(), Loaded(1, Quick), Idle(),
          Loaded(1, Optimised)},
         bothHandedOver, "1-optimised", "", {}, State::OptimisedInForce},
        {"an optimised module built before the quick one is handed over goes alone",
         {Save(), Built(1, Quick), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"built", "1-optimised shown"}, "1-optimised", "", {}, State::OptimisedInForce},
        {"the optimised build ending first ends the quick one",
         {Save(), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"built", "1-optimised shown"}, "1-optimised", "", {"1-quick"}, State::OptimisedInForce},
        {"a module kept from before goes alone",
         {Save(Builds::KeptModule), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"built", "1-optimised shown"}, "1-optimised", "", {}, State::OptimisedInForce},

        {"a quick load refused: the box says why, and the optimised build ends, as its load would be refused too",
         {Save(), Built(1, Quick), Idle(), Refused(1, Quick)},
         {"built", "1-quick shown"}, "", kRefusal, {"1-optimised"}, State::Refused},
        {"a quick load cancelled: nothing is said",
         {Save(), Built(1, Quick), Idle(), Cancelled(1, Quick)},
         {"built", "1-quick shown"}, "", "", {"1-optimised"}, State::Refused},
        {"a quick load refused once the optimised module is built: that one is not handed over",
         {Save(), Built(1, Quick), Idle(), Built(1, Optimised), Refused(1, Quick), Idle()},
         {"built", "1-quick shown"}, "", kRefusal, {}, State::Refused},
        {"the optimised load refused: the quick module stays in force",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Idle(), Refused(1, Optimised)},
         bothHandedOver, "1-quick", kRefusal, {}, State::Refused},
        {"the optimised load cancelled: the quick module stays in force, and nothing is said",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Idle(), Cancelled(1, Optimised)},
         bothHandedOver, "1-quick", "", {}, State::Refused},

        {"a save while the builds run ends them",
         {Save(), Save(), Built(2, Quick), Idle(), Loaded(2, Quick)},
         {"built", "2-quick shown"}, "2-quick", "", {"1-quick", "1-optimised"}, State::QuickInForce},
        {"a save while the quick module waits for the window to be idle: it is passed over",
         {Save(), Built(1, Quick), Save(), Idle()},
         {"built"}, "", "", {"1-optimised"}, State::Building},
        {"a save while the quick module loads: loaded after it, it is in force until a newer module is",
         {Save(), Built(1, Quick), Idle(), Save(), Loaded(1, Quick), Idle()},
         {"built", "1-quick shown"}, "1-quick", "", {"1-optimised"}, State::Building},
        {"a quick load refused after a newer save: nothing is said, since the newer version speaks for the file",
         {Save(), Built(1, Quick), Idle(), Save(), Refused(1, Quick)},
         {"built", "1-quick shown"}, "", "", {"1-optimised"}, State::Building},
        {"a quick load refused while a newer version is saved: the newer one's optimised module is still handed over",
         {Save(), Built(1, Quick), Idle(), Save(), Refused(1, Quick), Built(2, Quick), Idle(), Loaded(2, Quick),
          Built(2, Optimised), Idle(), Loaded(2, Optimised)},
         {"built", "1-quick shown", "built", "2-quick shown", "2-optimised in place of quick"}, "2-optimised", "",
         {"1-optimised"}, State::OptimisedInForce},
        {"a newer version's module is handed over while the older one's load, not wanted any more, is under way",
         {Save(), Built(1, Quick), Idle(), Save(), Built(2, Quick), Idle(), Cancelled(1, Quick), Loaded(2, Quick)},
         {"built", "1-quick shown", "built", "2-quick shown"}, "2-quick", "", {"1-optimised"}, State::QuickInForce},
        {"a save while the quick module is in force ends its optimised build",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Save(), Built(2, Quick), Idle(), Loaded(2, Quick)},
         {"built", "1-quick shown", "built", "2-quick shown"}, "2-quick", "", {"1-optimised"}, State::QuickInForce},
        {"an optimised module built just before a newer save is passed over",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Save(), Idle()},
         {"built", "1-quick shown"}, "1-quick", "", {}, State::Building},
        {"a save while the optimised module loads: it is in force once loaded",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Idle(), Save(),
          Loaded(1, Optimised)},
         bothHandedOver, "1-optimised", "", {}, State::Building},
        {"a save once the optimised module is in force",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Idle(), Loaded(1, Optimised), Save(),
          Built(2, Quick), Idle()},
         {"built", "1-quick shown", "1-optimised in place of quick", "built", "2-quick shown"}, "1-optimised", "", {},
         State::QuickLoading},
        {"a save after builds that failed: the newer version's first module closes the box",
         {Save(), Built(1, Quick, DoesNotCompile), Built(1, Optimised, DoesNotCompile), Save(), Built(2, Quick),
          Idle()},
         {"built", "2-quick shown"}, "", "", {}, State::QuickLoading},
        {"a save after a refused load: the newer version's first module closes the box",
         {Save(), Built(1, Quick), Idle(), Refused(1, Quick), Save(), Built(2, Quick), Idle(), Loaded(2, Quick)},
         {"built", "1-quick shown", "built", "2-quick shown"}, "2-quick", "", {"1-optimised"}, State::QuickInForce},

        {"a quick build that does not compile: the optimised one goes on, and closes the box when it builds",
         {Save(), Built(1, Quick, DoesNotCompile), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"built", "1-optimised shown"}, "1-optimised", "", {}, State::OptimisedInForce},
        {"neither build compiles: the box says so, and that the operation loaded before stays in force",
         {Save(Builds::KeptModule), Built(1, Optimised), Idle(), Loaded(1, Optimised), Save(),
          Built(2, Quick, DoesNotCompile), Built(2, Optimised, DoesNotCompile)},
         {"built", "1-optimised shown"}, "1-optimised", doesNotCompileWithOneInForce, {}, State::NotBuilt},
        {"neither build compiles, with nothing in force",
         {Save(), Built(1, Quick, DoesNotCompile), Built(1, Optimised, DoesNotCompile)},
         {}, "", doesNotCompile, {}, State::NotBuilt},
        {"a quick module without the function: the box says so, and the optimised build ends",
         {Save(), Built(1, Quick, DefinesOtherFunctions)},
         {}, "", definesNoFunction, {"1-optimised"}, State::NotBuilt},
        {"a module that defines nothing, as the shipped files: the button has no operation, and nothing is said",
         {Save(), Built(1, Quick, DefinesNothing)},
         {"removed"}, "", "", {"1-optimised"}, State::NotBuilt},
        {"the optimised build over the limit while the quick module is in force: the quick one stays",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised, TimedOut)},
         {"built", "1-quick shown"}, "1-quick", quickStays, {}, State::QuickInForce},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        File file;
        Drive(file, test.steps);
        EXPECT_EQ(file.events, test.events);
        EXPECT_EQ(file.InForce(), test.inForce);
        EXPECT_EQ(file.box, test.box);
        // Compared before ModulesLeft, which destroys the versions: in the case of a save that
        // ends version 1's builds, 2-optimised still runs after the last step and would then be
        // added to `ended`.
        EXPECT_EQ(file.ended, test.ended);
        EXPECT_EQ(file.Latest(), test.latest);
        EXPECT_EQ(file.ModulesLeft(), test.inForce.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{test.inForce});
    }
}

// Each load tells the terminal how long its module took to build and to
// load; a failed optimised build tells what it kept while the quick build
// told the terminal, unless the quick build failed and told it the same.
TEST(SavedVersion, TellsTheTerminalOfEachLoadAndOfAFailureOnce)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> told;
    };
    // The third case has no Idle: what the optimised build kept must be told when that build ends,
    // not when the window is next idle.
    const Case cases[] = {
        {"both modules loaded",
         {Save(), Built(1, Quick), Idle(), Loaded(1, Quick), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"operations/Button4.cpp: quick build 0.500 s, load 0.010 s\n",
          "operations/Button4.cpp: optimised build 1.000 s, load 0.010 s\n"}},
        {"a module kept from before",
         {Save(Builds::KeptModule), Built(1, Optimised), Idle(), Loaded(1, Optimised)},
         {"operations/Button4.cpp: optimised build 0.000 s, load 0.010 s\n"}},
        {"the optimised build failed beside a quick one that built",
         {Save(), Built(1, Quick), Built(1, Optimised, DoesNotCompile)},
         {kKeptOutput}},
        {"both builds failed", {Save(), Built(1, Quick, DoesNotCompile), Built(1, Optimised, DoesNotCompile)}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        File file;
        Drive(file, test.steps);
        EXPECT_EQ(file.told, test.told);
    }
}

// The program may tell of a load's end after the watch has gone, and its
// versions with it: nothing happens then.
TEST(SavedVersion, ALoadThatEndsAfterItsVersionHasGoneChangesNothing)
{
    File file;
    Drive(file, {Save(), Built(1, Quick), Idle()});
    const std::function<void(const TLoadOutcome&)> loaded = file.LoadUnderWay(1, Quick);
    // Destroys the version in the middle of its load; its module's file must go with it.
    EXPECT_EQ(file.ModulesLeft(), std::vector<std::string>{});
    // With the version alive, this outcome would put 1-quick in force and tell a line with its
    // times. The callback therefore has to find out that its version is gone without touching it.
    loaded({TLoadOutcome::Ending::Loaded, {}, 0.01});
    EXPECT_EQ(file.InForce(), "");
    EXPECT_EQ(file.told, std::vector<std::string>{});
}
