#pragma once

#include "ModuleFile.h"
#include <OperationWatch.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A watched file as the messages of its versions name it.
struct OperationFileNames {
    // As the program knows it: "Button4.cpp".
    QString name;
    // As the person sees it, and as the compiler names it: "operations/Button4.cpp".
    QString shown;
    // "Button4Operation".
    QString function;
    // The function's declaration as a person writes it.
    QString declaration;
};

// How one build of a version ended, its module looked at for the function.
struct BuildEnd {
    enum class Ending {
        // The module defines the function with the operation's type.
        Defines,
        // The function, with other parameters.
        DefinesOtherParameters,
        // Functions, but not that one.
        DefinesOtherFunctions,
        // Nothing at all, as the shipped files.
        DefinesNothing,
        DoesNotCompile,
        CannotStart,
        TimedOut,
        // The compiler ran out of the memory a build may take.
        OutOfMemory,
    };
    Ending ending;
    // For Defines, the module, the version's from then on; no other ending
    // leaves one.
    QString module;
    double seconds = 0;
    // For DoesNotCompile, the lines of the compiler's output that the box
    // shows; for CannotStart, why.
    QString said;
    // For an optimised build that failed beside a quick one, what it kept
    // from the terminal, which the quick build alone told.
    QString kept;
    // For an optimised module, the headers of the person's own that it was
    // built from (absolute paths): a change of one is a new version.
    QStringList headers = {};
};

// A build under way; ended when its owner lets it go, and silent from then on.
class RunningBuild {
public:
    virtual ~RunningBuild() = default;
};

// A version's builds as they start.
struct StartedBuilds {
    std::unique_ptr<RunningBuild> optimised;
    // None where the file has no quick build, or its optimised module was
    // kept from before.
    std::unique_ptr<RunningBuild> quick;
};

// Starts the builds of a file's versions: the watch's compile, a test's
// give ends of its own.
class VersionBuilds {
public:
    using Ended = std::function<void(TModuleBuild, const BuildEnd&)>;

    virtual ~VersionBuilds() = default;
    // `ended` is called once for each build, from the event loop, unless
    // the build goes first.
    virtual StartedBuilds Start(Ended ended) = 0;
};

// What a version asks of the file it is a version of: the watch's file
// answers with the window's idle time, the program's events, the build box
// and the module in force; a test answers with its own.
class VersionOwner {
public:
    virtual ~VersionOwner() = default;
    // Runs `step` once no handler or modal window is open.
    virtual void WhenIdle(std::function<void()> step) = 0;
    // The program's events for the file (TOperationEvents).
    virtual void Built() = 0;
    virtual void HandOver(const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded) = 0;
    // The file defines nothing: its button has no operation.
    virtual void Removed() = 0;
    // `module` is loaded and in force: the one in force before goes.
    virtual void InForce(ModuleFile module) = 0;
    virtual bool HasOperationInForce() const = 0;
    // The headers of the person's own that the version's module was built
    // from: a change of one is a new version of the file.
    virtual void BuiltFrom(const QStringList& headers) = 0;
    // The build box's text for the file; empty when its build no longer fails.
    virtual void Say(const QString& text) = 0;
    // Writes `text` on standard error as it is.
    virtual void Tell(const QString& text) = 0;
};

// One saved version of a file: its quick and optimised builds, which start
// as it is made, and the loads of their modules, each handed over once the
// window is idle. The quick module is handed over first, to run at once; the
// optimised one then takes its place, once the quick one is loaded. What is
// built first wins: an optimised module built before the quick one is handed
// over goes alone. A refused load ends the version, since its other module
// would be refused the same way. The events of a version act on it alone.
class SavedVersion : public QObject {
public:
    enum class State {
        // Its builds run; nothing of it is handed over yet.
        Building,
        // Its quick module is handed over, and its load has not ended.
        QuickLoading,
        // Its quick module is loaded; its optimised build may still run.
        QuickInForce,
        // Its optimised module is handed over, and its load has not ended.
        OptimisedLoading,
        OptimisedInForce,
        // Its builds gave no module to hand over: the box says why, or the
        // file defines nothing.
        NotBuilt,
        // The program refused the load of one of its modules, or it was
        // cancelled.
        Refused,
        // A newer save, the file's removal or the watch's end came first: its
        // builds are ended, and nothing more of it is handed over. A load of
        // it under way still ends, without a word.
        Ended,
    };

    // Starts the builds of the file's version saved last.
    SavedVersion(const OperationFileNames& file, int buildLimitSeconds, VersionOwner& owner, VersionBuilds& builds);
    ~SavedVersion() override;
    SavedVersion(const SavedVersion&) = delete;
    SavedVersion& operator=(const SavedVersion&) = delete;

    State Now() const { return state_; }
    // A newer save, the file's removal or the watch's end.
    void End();
    // Whether it has ended and no load of it is under way: nothing of it
    // can happen any more.
    bool Over() const;

private:
    struct Module {
        ModuleFile file;
        TModuleBuild kind;
        double buildSeconds;
    };

    // The only place where its state changes, with what each state brings.
    void Become(State next);

    void BuildEnded(TModuleBuild kind, const BuildEnd& end);
    void QuickFailed(const BuildEnd& end);
    void OptimisedFailed(const BuildEnd& end);
    void Ready(Module module);
    void DefinesNoOperation(BuildEnd::Ending ending);
    void HandOverWhenIdle();
    void HandOverWhatIsBuilt();
    void HandOver(std::optional<Module>& module, THandoverRun run, State loading);
    void LoadEnded(const TLoadOutcome& outcome);
    // Whether its quick module is built, loading or in force.
    bool HasQuickModule() const;

    QString StaysInForce() const;
    QString ResultViewStill() const;
    QString DoesNotCompile(const QString& said) const;
    QString OverTheLimit() const;
    QString OutOfMemory() const;

    OperationFileNames file_;
    int buildLimitSeconds_;
    VersionOwner& owner_;
    State state_ = State::Building;
    std::unique_ptr<RunningBuild> optimisedBuild_;
    std::unique_ptr<RunningBuild> quickBuild_;
    // The modules built that define the function, not handed over yet.
    std::optional<Module> quick_;
    std::optional<Module> optimised_;
    // The module handed over whose load has not ended.
    std::optional<Module> loading_;
    // The quick build failed, and told the terminal why.
    bool quickFailed_ = false;
};
