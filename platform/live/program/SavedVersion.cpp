#include "SavedVersion.h"

#include "ModuleBuild.h"

#include <QtBridge.h>

#include <QPointer>

#include <utility>

SavedVersion::SavedVersion(const OperationFileNames& file, int buildLimitSeconds, VersionOwner& owner,
                           VersionBuilds& builds)
    : file_(file), buildLimitSeconds_(buildLimitSeconds), owner_(owner)
{
    // Its builds are its own, and say nothing once they have gone with it.
    StartedBuilds started = builds.Start([this](TModuleBuild kind, const BuildEnd& end) { BuildEnded(kind, end); });
    optimisedBuild_ = std::move(started.optimised);
    quickBuild_ = std::move(started.quick);
}

SavedVersion::~SavedVersion() = default;

void SavedVersion::End()
{
    Become(State::Ended);
}

bool SavedVersion::Over() const
{
    return state_ == State::Ended && !loading_;
}

void SavedVersion::Become(State next)
{
    state_ = next;
    switch (next) {
    case State::QuickInForce:
        // The optimised module built while the quick one loaded.
        if (optimised_)
            HandOverWhenIdle();
        return;
    case State::NotBuilt:
    case State::Refused:
    case State::Ended:
        // What is still to come would be refused the same way, or is not
        // wanted any more.
        quickBuild_.reset();
        optimisedBuild_.reset();
        quick_.reset();
        optimised_.reset();
        return;
    case State::Building:
    case State::QuickLoading:
    case State::OptimisedLoading:
    case State::OptimisedInForce:
        return;
    }
}

void SavedVersion::BuildEnded(TModuleBuild kind, const BuildEnd& end)
{
    // Whatever the optimised build's end, the quick build has nothing to add.
    if (kind == TModuleBuild::Optimised)
        quickBuild_.reset();
    const bool built = end.ending == BuildEnd::Ending::Defines || end.ending == BuildEnd::Ending::DefinesOtherParameters
                       || end.ending == BuildEnd::Ending::DefinesOtherFunctions
                       || end.ending == BuildEnd::Ending::DefinesNothing;
    if (kind == TModuleBuild::Optimised && built)
        owner_.BuiltFrom(end.headers);
    switch (end.ending) {
    case BuildEnd::Ending::Defines:
        Ready({ModuleFile(end.module), kind, end.seconds});
        return;
    case BuildEnd::Ending::DefinesOtherParameters:
    case BuildEnd::Ending::DefinesOtherFunctions:
    case BuildEnd::Ending::DefinesNothing:
        DefinesNoOperation(end.ending);
        return;
    case BuildEnd::Ending::DoesNotCompile:
    case BuildEnd::Ending::CannotStart:
    case BuildEnd::Ending::TimedOut:
    case BuildEnd::Ending::OutOfMemory:
        if (kind == TModuleBuild::Quick)
            QuickFailed(end);
        else
            OptimisedFailed(end);
        return;
    }
}

void SavedVersion::QuickFailed(const BuildEnd& end)
{
    // The optimised build goes on: one that does not compile would fail with
    // the same errors unless they were the quick build's own (its link, say),
    // and one that ended otherwise tells of its own end.
    if (end.ending != BuildEnd::Ending::DoesNotCompile)
        return;
    quickFailed_ = true;
    owner_.Say(DoesNotCompile(end.said));
}

void SavedVersion::OptimisedFailed(const BuildEnd& end)
{
    // What it kept while the quick build told the terminal, unless the quick
    // build failed and told it the same errors.
    if (!quickFailed_ && !end.kept.isEmpty())
        owner_.Tell(end.kept);
    owner_.Say(end.ending == BuildEnd::Ending::DoesNotCompile ? DoesNotCompile(end.said)
               : end.ending == BuildEnd::Ending::CannotStart  ? file_.shown + " cannot be built: " + end.said
               : end.ending == BuildEnd::Ending::OutOfMemory  ? OutOfMemory()
                                                               : OverTheLimit());
    if (!HasQuickModule())
        Become(State::NotBuilt);
}

void SavedVersion::Ready(Module module)
{
    if (state_ != State::Building) {
        // The optimised module of a quick one loading or in force: the same
        // code, whose load or run under way is not to be ended.
        optimised_ = std::move(module);
        if (state_ == State::QuickInForce)
            HandOverWhenIdle();
        return;
    }
    if (!quick_) {
        owner_.Say({});
        owner_.Built();
    }
    (module.kind == TModuleBuild::Quick ? quick_ : optimised_) = std::move(module);
    HandOverWhenIdle();
}

void SavedVersion::DefinesNoOperation(BuildEnd::Ending ending)
{
    const QString mustRead = ". It must read:\n\n" + file_.declaration;
    if (ending == BuildEnd::Ending::DefinesOtherParameters)
        owner_.Say(file_.shown + " defines " + file_.function + " with other parameters than an operation has"
                   + ResultViewStill() + mustRead);
    else if (ending == BuildEnd::Ending::DefinesOtherFunctions)
        owner_.Say(file_.shown + " defines no " + file_.function + ResultViewStill() + mustRead);
    else
        // Nothing at all, as the shipped files: no operation, and nothing to say.
        owner_.Removed();
    // Its other module defines the same.
    Become(State::NotBuilt);
}

void SavedVersion::HandOverWhenIdle()
{
    owner_.WhenIdle([self = QPointer(this)] {
        if (self)
            self->HandOverWhatIsBuilt();
    });
}

void SavedVersion::HandOverWhatIsBuilt()
{
    if (state_ == State::Building && optimised_) {
        // Built before the quick module was handed over, which it makes needless.
        quick_.reset();
        HandOver(optimised_, THandoverRun::Shown, State::OptimisedLoading);
    } else if (state_ == State::Building && quick_) {
        HandOver(quick_, THandoverRun::Shown, State::QuickLoading);
    } else if (state_ == State::QuickInForce && optimised_) {
        HandOver(optimised_, THandoverRun::InPlaceOfQuick, State::OptimisedLoading);
    }
}

void SavedVersion::HandOver(std::optional<Module>& module, THandoverRun run, State loading)
{
    loading_ = std::move(module);
    module.reset();
    const TModuleHandover handover{FromQString(file_.name), FromQString(loading_->file.Path()), loading_->kind, run};
    Become(loading);
    // Last: the program's load may run an event loop, in which this version
    // may end, and the watch too.
    owner_.HandOver(handover, [self = QPointer(this)](const TLoadOutcome& outcome) {
        if (self)
            self->LoadEnded(outcome);
    });
}

void SavedVersion::LoadEnded(const TLoadOutcome& outcome)
{
    std::optional<Module> loaded = std::exchange(loading_, std::nullopt);
    if (!loaded)
        return;
    const bool ended = state_ == State::Ended;
    switch (outcome.End) {
    case TLoadOutcome::Ending::Loaded:
        owner_.Tell(QString("%1: %2 %3 s, load %4 s\n")
                        .arg(file_.shown)
                        .arg(loaded->kind == TModuleBuild::Quick ? "quick build" : "optimised build")
                        .arg(loaded->buildSeconds, 0, 'f', 3)
                        .arg(outcome.LoadSeconds, 0, 'f', 3));
        // The runner loads what it is handed in turn: the module loaded last
        // is in force, even of a version that has ended since.
        owner_.InForce(std::move(loaded->file));
        if (!ended)
            Become(loaded->kind == TModuleBuild::Quick ? State::QuickInForce : State::OptimisedInForce);
        return;
    case TLoadOutcome::Ending::Refused:
        // A newer version speaks for the file now.
        if (!ended) {
            owner_.Say(ToQString(outcome.Refusal));
            Become(State::Refused);
        }
        return;
    case TLoadOutcome::Ending::Cancelled:
        if (!ended)
            Become(State::Refused);
        return;
    }
}

bool SavedVersion::HasQuickModule() const
{
    return quick_ || state_ == State::QuickLoading || state_ == State::QuickInForce;
}

QString SavedVersion::StaysInForce() const
{
    return owner_.HasOperationInForce() ? QString(", and the operation loaded before stays in force") : QString();
}

QString SavedVersion::ResultViewStill() const
{
    return owner_.HasOperationInForce()
               ? QString(", so the operation loaded before stays in force, and the result view still shows its result")
               : QString(", so it gives its button no operation, and the result view still shows what it showed "
                         "before");
}

QString SavedVersion::DoesNotCompile(const QString& said) const
{
    return file_.shown + " does not compile" + StaysInForce() + ":\n\n" + said
           + "\n\nThe compiler's whole output is on standard error.";
}

QString SavedVersion::OverTheLimit() const
{
    if (HasQuickModule())
        return QString("%1 took more than %2 s to compile with full optimisation, so that build was ended: its quick "
                       "build stays in force, and runs more slowly. Its compiler's output so far is on standard error.")
            .arg(file_.shown)
            .arg(buildLimitSeconds_);
    return QString("%1 took more than %2 s to compile, so its build was ended%3. Its compiler's output so far is on "
                   "standard error.")
        .arg(file_.shown)
        .arg(buildLimitSeconds_)
        .arg(StaysInForce());
}

QString SavedVersion::OutOfMemory() const
{
    const QString more = QString(" (%1 sets how many megabytes each process of a build may take).")
                             .arg(ModuleBuild::kMemoryVariable);
    if (HasQuickModule())
        return file_.shown + " made the compiler run out of the memory a build may take with full optimisation, so "
               "that build was ended: its quick build stays in force, and runs more slowly" + more;
    return file_.shown + " made the compiler run out of the memory a build may take, so its build was ended"
           + StaysInForce() + more;
}
