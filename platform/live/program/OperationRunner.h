#pragma once

#include <ChannelPlanes.h>
#include <ParameterText.h>
#include <SharedPlanes.h>
#include <String.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ProgressShown;
class QObject;

// The operations of one's own run in a process of their own, the runner,
// so that nothing they do can end the program: a crash, an abort, an exit, a
// throw of anything or an endless loop there gives a box, or a progress
// window with Cancel, and the runner starts again. The opened picture goes
// to the runner in shared memory, and each run's result comes back there.
//
// The window's thread never waits for the runner: a load or a run is sent,
// and its answer comes back as an event, handed to the request's
// continuation, which runs as a handler of its own (what it raises shows in
// the error box, but for EAbort). The runner answers one request at a time;
// the others wait their turn. From a request's sending until its
// continuation, the user's input goes to the progress window alone, which
// shows after half a second with Cancel; a close of the window goes through.
class TOperationRunner {
public:
    // What a module holds under the operation's name.
    struct Found {
        bool Function = false;
        // A function of that name but of another type is defined instead.
        bool OtherTypeDefined = false;
    };

    // A module for a button.
    struct Module {
        // As the person knows it: "operations/Button4.cpp".
        String File;
        String Function;
        // The button's caption, for the progress window.
        String Caption;
        String Path;
        // Which build it is, for the lines on the terminal: "quick", "optimised".
        String Build;
    };

    // How a request ended, for its continuation: its result, or what it
    // raised. A module that cannot be loaded, an operation or static
    // initialiser that stops or throws, raise Exception naming the file, what
    // happened and where; a request cancelled in its progress window, or
    // ended by a new build of its file, raises EAbort.
    template <class Result>
    class Answer {
    public:
        Answer(Result result, double seconds) : result_(std::move(result)), seconds_(seconds) {}
        explicit Answer(std::exception_ptr failure) : failure_(std::move(failure)) {}

        // The result, or what the request raised, raised here.
        const Result& Get() const
        {
            if (failure_)
                std::rethrow_exception(failure_);
            return *result_;
        }
        // From the request's sending to its answer.
        double Seconds() const { return seconds_; }

    private:
        std::optional<Result> result_;
        std::exception_ptr failure_;
        double seconds_ = 0;
    };

    // The result's rows, good until the next run or picture, the
    // parameters the run met, in the order met, and the run's own time in
    // the runner.
    struct Rows {
        std::shared_ptr<const SharedPlanes> Picture;
        std::vector<MetParameter> Met;
        double RunnerSeconds = 0;
        const ChannelPlane (&Planes() const)[3] { return Picture->Work; }
    };

    using Loaded = std::function<void(const Answer<Found>&)>;
    using Ran = std::function<void(const Answer<Rows>&)>;

    // The runner is the program `runner`; started at the first request.
    explicit TOperationRunner(String runner);
    // Ends the runner, within a tenth of a second at most: its end of the
    // socket closed, at which an idle runner leaves at once, then killed.
    // No continuation runs any more.
    ~TOperationRunner();
    TOperationRunner(const TOperationRunner&) = delete;
    TOperationRunner& operator=(const TOperationRunner&) = delete;

    // The opened picture's planes, for every run from now on.
    void TakePicture(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height);

    // Where a load goes: into the runner as it is, or into a new one, so that
    // the modules loaded before, their statics and whatever memory they
    // kept go with the runner before; the modules in force load again there
    // first, with fresh statics.
    enum class Into { RunnerAsItIs, NewRunner };

    // Loads `module` for the button; its static initialisers run in the
    // runner. Once loaded it is the button's module in force, which a new
    // runner loads again; one that cannot be loaded leaves the one before.
    void Load(std::int32_t button, const Module& module, Into into, Loaded then);
    // What asked for a run. A press's holds all of the user's input; a
    // tuning's, a value moved in a parameters window, holds all but that
    // window's (HeldInput::ButTuning), and one in the middle of a drag shows
    // no progress window until the drag ends.
    enum class Asked { ByPress, ByDrag, ByLetGo };

    // Runs the button's operation on the opened picture, its parameters set
    // to `settings` by name.
    void Run(std::int32_t button, std::vector<ParameterSetting> settings, Asked asked, Ran then);
    // A drag has ended: the run it asked for that is under way shows its
    // progress window as any other.
    void DragEnded();

    // Ends the button's load or run under way, as Cancel would, and those
    // waiting their turn: each raises EAbort.
    void EndRequestsOf(std::int32_t button);
    // Whether a run of the button is under way or waiting its turn.
    bool RunsOperationOf(std::int32_t button) const;
    // The button has no operation any more: a new runner does not load its
    // module, which may be gone from the disk.
    void Forget(std::int32_t button);

    class Exchange;

private:
    struct Request {
        std::int32_t button;
        // A load carries its module; a load without a continuation is one
        // of a module in force, into a new runner.
        std::optional<Module> module;
        Into into = Into::RunnerAsItIs;
        Loaded loaded;
        Ran ran;
        // The picture the request was sent with.
        std::shared_ptr<const SharedPlanes> picture;
        // A new build of its file came while it was under way: whatever its
        // answer, it ends as ended by that build.
        bool endedByNewBuild = false;
        // A run's values of its parameters, and what asked for it.
        std::vector<ParameterSetting> settings = {};
        Asked asked = Asked::ByPress;
    };

    // Sends the next request waiting, if none is under way.
    void SendNext();
    // The runner, started anew, with the picture and the modules in force,
    // when the one before has ended; but for the module of `replacing`,
    // whose new module is to load there at once.
    Exchange& Running(std::optional<std::int32_t> replacing = std::nullopt);
    std::unique_ptr<Exchange> NewExchange();
    // Starts a runner to wait in reserve, so that the next new one is there
    // already, its program loaded and the picture mapped.
    void StartSpare();
    void Send(Exchange& exchange, const Request& request);
    // The runner's answer to the request under way has come, or its end.
    void Answered(Exchange& exchange);
    // Hands `request` its answer, as an event of its own.
    template <class Result>
    void Deliver(Request request, const Answer<Result>& answer);
    void Finish(const Request& request, const Answer<Found>& answer);
    void Finish(const Request& request, const Answer<Rows>& answer);
    // What a request ended by Cancel, a new build or the runner's end raises.
    std::exception_ptr Ending(const Exchange& exchange, const Request& request) const;

    String program_;
    std::unique_ptr<Exchange> exchange_;
    std::unique_ptr<Exchange> spare_;
    // Runners whose place another has taken, until their processes have ended.
    std::vector<std::unique_ptr<Exchange>> leaving_;
    std::shared_ptr<SharedPlanes> picture_;
    std::map<std::int32_t, Module> modules_;
    std::deque<Request> waiting_;
    std::optional<Request> underWay_;
    std::unique_ptr<ProgressShown> shown_;
    std::chrono::steady_clock::time_point sentAt_;
    // The answers handed on are its events: none comes once it has gone.
    std::unique_ptr<QObject> events_;
};
