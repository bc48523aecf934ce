#include "OperationRunner.h"

#include <Exception.h>
#include <ModuleLines.h>
#include <PosixFile.h>
#include <ProgressWindow.h>
#include <QtBridge.h>
#include <RunnerExchange.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The descriptors that the runner finds its end of the exchange on, and the
// writing end of the pipe for its status.
constexpr int kRunnerSocket = 3;
constexpr int kRunnerStatus = 4;
// Below them nothing of the child's may lie while they are put in place.
constexpr int kAboveRunnerDescriptors = 10;

// How long the runner's supervisor may take to end the runner's family once
// asked, before it is killed itself.
constexpr int kSupervisorGraceMs = 1000;

// The planes as the box names them.
constexpr const char* kPlaneNames[] = {"blue", "green", "red"};

// How long a runner whose socket has closed may take to leave on its own.
constexpr int kLeavingGraceMs = 100;

String DecimalText(long long number)
{
    return String(std::to_string(number));
}

// What ended a process, as the box tells it.
String SignalText(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "a segmentation fault";
    case SIGBUS:
        return "a bus error";
    case SIGABRT:
        return "an abort";
    case SIGFPE:
        return "an arithmetic fault, such as a division by zero";
    case SIGILL:
        return "an illegal instruction";
    case SIGKILL:
        return "the signal SIGKILL, which the system sends when memory runs out";
    default:
        return String("the signal SIG") + (::sigabbrev_np(signal) ? ::sigabbrev_np(signal) : "?");
    }
}

// The source line as the person knows the file: "operations/Button4.cpp:12".
String LineText(const SourceLine& line, const String& file)
{
    const std::string& name = line.File.str();
    const bool ownFile = name == file.str() || name.ends_with("/" + file.str());
    return (ownFile ? file : line.File) + ":" + DecimalText(line.Line);
}

// The picture's planes for the runner, with descriptors of their own.
PictureMessage PictureMessageOf(const SharedPlanes& picture, PagesTaken pages)
{
    PictureMessage message{picture.Width(), picture.Height(), pages, {}};
    for (const PosixFile& file : picture.Files())
        message.Planes.emplace_back(::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0));
    return message;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// One runner, with its supervisor, and its end of the socket pair, watched
// from the event loop: its answers on the socket, and its end through a
// descriptor of the supervisor's process, which ends once the runner and
// every process it started have ended, even while one of them holds the
// socket open. While a request waits for its answer, it is the progress
// window's job: Stop has the supervisor kill the runner.
class TOperationRunner::Exchange : public ProgressWait {
public:
    // `answered` is called with it once the answer to the request under way
    // has come, or the runner has ended.
    Exchange(const String& program, std::function<void(Exchange&)> answered) : answered_(std::move(answered))
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            throw Exception("The runner of the operations of one's own cannot be started: " + SystemReason(errno));
        socket_ = PosixFile(ends[0]);
        const PosixFile runnerEnd(ends[1]);
        int statusEnds[2];
        if (::pipe2(statusEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Exception("The runner of the operations of one's own cannot be started: " + SystemReason(errno));
        status_ = PosixFile(statusEnds[0]);
        const PosixFile statusEnd(statusEnds[1]);
        // The program's end never blocks: what is there is read, and no more.
        ::fcntl(socket_.Descriptor(), F_SETFL, ::fcntl(socket_.Descriptor(), F_GETFL) | O_NONBLOCK);
        const std::string socketArgument = std::to_string(kRunnerSocket);
        const std::string statusArgument = std::to_string(kRunnerStatus);
        char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(socketArgument.c_str()),
                                   const_cast<char*>(statusArgument.c_str()), nullptr};
        const pid_t parent = ::getpid();
        // A plain fork, which every sanitizer follows, then only calls that
        // are safe between fork and exec in a program of many threads. It is
        // made on the window's thread, which lives as long as the program:
        // the parent's death signal follows the thread that forked.
        pid_ = ::fork();
        if (pid_ < 0)
            throw Exception("The runner of the operations of one's own cannot be started: " + SystemReason(errno));
        if (pid_ == 0) {
            // The runner never outlives the program, even one killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            // Out of the way first, then in place: dup2 clears close-on-exec
            // on its copy alone.
            const int socketCopy = ::fcntl(runnerEnd.Descriptor(), F_DUPFD_CLOEXEC, kAboveRunnerDescriptors);
            const int statusCopy = ::fcntl(statusEnd.Descriptor(), F_DUPFD_CLOEXEC, kAboveRunnerDescriptors);
            ::dup2(socketCopy, kRunnerSocket);
            ::dup2(statusCopy, kRunnerStatus);
            ::execve(program.c_str(), arguments, environ);
            ::_exit(127);
        }
        alive_ = true;
        process_ = PosixFile(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        socketNotifier_.emplace(socket_.Descriptor(), QSocketNotifier::Read);
        QObject::connect(&*socketNotifier_, &QSocketNotifier::activated, [this] { Receive(); });
        if (process_.IsOpen()) {
            processNotifier_.emplace(process_.Descriptor(), QSocketNotifier::Read);
            QObject::connect(&*processNotifier_, &QSocketNotifier::activated, [this] { ProcessEnded(); });
        }
    }

    // Closes its end, at which an idle runner leaves; one at work, or one
    // that does not leave within the grace, is killed.
    ~Exchange()
    {
        socketNotifier_.reset();
        processNotifier_.reset();
        socket_.Close();
        if (!alive_)
            return;
        if (!atWork_)
            LeavesWithin(kLeavingGraceMs);
        if (alive_) {
            Kill();
            LeavesWithin(kSupervisorGraceMs);
        }
        if (alive_) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Closes its end, at which an idle runner leaves; its process's end is
    // then told as any other. One at work is killed.
    void Leave()
    {
        socketNotifier_.reset();
        socket_.Close();
        if (atWork_)
            Kill();
    }
    bool HasEnded() const { return !alive_; }
    // The buttons whose modules it has loaded.
    void Loaded(std::int32_t button) { held_.insert(button); }
    bool Holds(std::int32_t button) const { return held_.contains(button); }

    // Whether it can take a request.
    bool Usable() const { return alive_ && !cancelled_ && !retired_; }
    bool Cancelled() const { return cancelled_; }
    // Whether its end of the exchange closed, or what no runner writes came
    // there, before its process had ended, which was then killed.
    bool ClosedItsEndFirst() const
    {
        return closedFirst_ && WIFSIGNALED(runnerStatus_) && WTERMSIG(runnerStatus_) == SIGKILL;
    }
    // Not asked again: the next request goes to a new runner.
    void Retire() { retired_ = true; }
    // What the runner wrote of its stop, if it wrote anything.
    const std::optional<StoppedMessage>& StopReport() const { return stop_; }
    // Once the runner has ended: its status, as waitpid gives it.
    int Status() const { return runnerStatus_; }

    // Hands it `picture`, once: the planes of every run from then on.
    void Show(const std::shared_ptr<SharedPlanes>& picture, PagesTaken pages)
    {
        if (!picture || picture == shown_)
            return;
        shown_ = picture;
        Send(PictureMessageOf(*picture, pages));
    }

    void Send(const RunnerRequest& request)
    {
        if (!alive_)
            return;
        // An answer that never comes shows as the runner's end instead.
        if (!SendRunnerMessage(socket_.Descriptor(), request))
            Kill();
        if (!std::holds_alternative<PictureMessage>(request))
            atWork_ = true;
    }

    std::optional<RunnerReply> TakeReply()
    {
        atWork_ = false;
        return std::exchange(reply_, std::nullopt);
    }

    bool Ended() const override { return reply_.has_value() || !alive_; }
    bool Stopped() const override { return cancelled_; }
    void Stop() override
    {
        cancelled_ = true;
        Kill();
    }
    double DoneShare() const override { return -1; }


private:
    void Receive()
    {
        std::optional<RunnerReply> message = ReceiveRunnerReply(socket_.Descriptor());
        if (!message) {
            // Its end, or what the runner cannot have sent: either way it is
            // done with, and its process's end tells the rest.
            closedFirst_ = alive_;
            socketNotifier_->setEnabled(false);
            Kill();
            if (!process_.IsOpen())
                ProcessEnded();
            return;
        }
        if (auto* stop = std::get_if<StoppedMessage>(&*message)) {
            // Its end follows.
            stop_ = std::move(*stop);
            return;
        }
        reply_ = std::move(message);
        answered_(*this);
    }

    // The process has ended: what it wrote before is read first.
    void ProcessEnded()
    {
        if (processNotifier_)
            processNotifier_->setEnabled(false);
        while (socketNotifier_ && socketNotifier_->isEnabled() && !reply_) {
            std::optional<RunnerReply> message = ReceiveRunnerReply(socket_.Descriptor());
            if (!message)
                break;
            if (auto* stop = std::get_if<StoppedMessage>(&*message))
                stop_ = std::move(*stop);
            else
                reply_ = std::move(message);
        }
        if (socketNotifier_)
            socketNotifier_->setEnabled(false);
        Reap();
        answered_(*this);
    }

    // Its supervisor kills the runner, and every process of its family.
    void Kill()
    {
        if (alive_)
            ::kill(pid_, SIGTERM);
    }

    // Waits for the process to leave, at most `milliseconds`.
    void LeavesWithin(int milliseconds)
    {
        if (process_.IsOpen()) {
            pollfd end{process_.Descriptor(), POLLIN, 0};
            if (::poll(&end, 1, milliseconds) > 0)
                Reap();
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                Reaped(status);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Reap()
    {
        if (!alive_)
            return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        Reaped(status);
    }

    // The runner's status as its supervisor wrote it; the supervisor's own
    // where it wrote none, as when it was killed.
    void Reaped(int supervisorStatus)
    {
        alive_ = false;
        int status = 0;
        runnerStatus_ = ::read(status_.Descriptor(), &status, sizeof status) == sizeof status ? status
                                                                                              : supervisorStatus;
    }

    std::function<void(Exchange&)> answered_;
    PosixFile socket_;
    PosixFile status_;
    PosixFile process_;
    pid_t pid_ = -1;
    bool alive_ = false;
    bool atWork_ = false;
    bool cancelled_ = false;
    bool retired_ = false;
    bool closedFirst_ = false;
    int runnerStatus_ = 0;
    std::optional<QSocketNotifier> socketNotifier_;
    std::optional<QSocketNotifier> processNotifier_;
    std::optional<RunnerReply> reply_;
    std::optional<StoppedMessage> stop_;
    std::shared_ptr<SharedPlanes> shown_;
    std::set<std::int32_t> held_;
};

namespace {

// Why the runner ended, for a box: "with a segmentation fault at
// operations/Button4.cpp:12".
String EndText(const TOperationRunner::Exchange& exchange, const String& file, const String& module)
{
    String what;
    const std::optional<StoppedMessage>& report = exchange.StopReport();
    const int status = exchange.Status();
    if (report && report->Cause == StopCause::Signal)
        what = SignalText(static_cast<int>(report->Detail));
    else if (report && report->Cause == StopCause::Exit)
        what = "a call of exit(" + DecimalText(WIFEXITED(status) ? WEXITSTATUS(status) : 0) + ")";
    else if (report)
        what = "a report of the sanitizer, on the terminal";
    else if (exchange.ClosedItsEndFirst())
        what = "its runner closing its end of the exchange with the program";
    else if (WIFSIGNALED(status))
        what = SignalText(WTERMSIG(status));
    else
        what = "its process ending with status " + DecimalText(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
    if (report) {
        const String ownFile(std::filesystem::path(file.str()).filename().string());
        const std::optional<SourceLine> line = FirstLineInModule(module, report->LoadAddress, report->Frames, ownFile);
        if (line)
            what = what + " at " + LineText(*line, file);
    }
    return what;
}

// The line of the operation's file that made the call that threw, for a
// box: " at operations/Button4.cpp:12"; empty where the runner could not tell
// or the throw came from a header's code that the file called last.
String ThrowPlaceText(const ThrewMessage& threw, const TOperationRunner::Module& module)
{
    const std::string ownFile = std::filesystem::path(module.File.str()).filename().string();
    const std::optional<SourceLine> line = FirstLineInModule(module.Path, threw.LoadAddress, threw.Frames, ownFile);
    return line && std::filesystem::path(line->File.str()).filename() == ownFile ? " at " + LineText(*line, module.File)
                                                                               : String();
}

template <class Failure>
std::exception_ptr Raised(const String& message)
{
    return std::make_exception_ptr(Failure(message));
}

} // namespace

TOperationRunner::TOperationRunner(String runner) : program_(std::move(runner)), events_(std::make_unique<QObject>())
{
}

TOperationRunner::~TOperationRunner()
{
    // Before the runner it shows the progress of.
    shown_.reset();
}

void TOperationRunner::TakePicture(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height)
{
    picture_ = std::make_shared<SharedPlanes>(SharedPlanes::Create(source, width, height));
    for (Exchange* runner : {exchange_.get(), spare_.get()})
        if (runner && runner->Usable())
            runner->Show(picture_, PagesTaken::AsTouched);
}

void TOperationRunner::Load(std::int32_t button, const Module& module, Into into, Loaded then)
{
    waiting_.push_back({button, module, into, std::move(then), {}, {}});
    SendNext();
}

void TOperationRunner::Run(std::int32_t button, std::vector<ParameterSetting> settings, Asked asked, Ran then)
{
    waiting_.push_back(
        {button, std::nullopt, Into::RunnerAsItIs, {}, std::move(then), {}, false, std::move(settings), asked});
    SendNext();
}

void TOperationRunner::DragEnded()
{
    if (underWay_ && underWay_->asked == Asked::ByDrag && shown_)
        shown_->LetAppear();
}

void TOperationRunner::EndRequestsOf(std::int32_t button)
{
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->button == button && (it->loaded || it->ran)) {
            Request ended = std::move(*it);
            it = waiting_.erase(it);
            const String file = ended.module ? ended.module->File : modules_.contains(button) ? modules_[button].File
                                                                                               : String("the file");
            const std::exception_ptr failure = Raised<EAbort>("The request for " + file + " was ended by a new build.");
            if (ended.module)
                Deliver(std::move(ended), Answer<Found>(failure));
            else
                Deliver(std::move(ended), Answer<Rows>(failure));
        } else {
            ++it;
        }
    }
    if (underWay_ && underWay_->button == button) {
        // Its answer may have come already, and wait to be handed on.
        underWay_->endedByNewBuild = true;
        if (exchange_)
            exchange_->Stop();
    }
}

bool TOperationRunner::RunsOperationOf(std::int32_t button) const
{
    const auto isRun = [button](const Request& request) { return request.button == button && !request.module; };
    return (underWay_ && isRun(*underWay_)) || std::any_of(waiting_.begin(), waiting_.end(), isRun);
}

void TOperationRunner::Forget(std::int32_t button)
{
    modules_.erase(button);
}

TOperationRunner::Exchange& TOperationRunner::Running(std::optional<std::int32_t> replacing)
{
    if (exchange_ && exchange_->Usable())
        return *exchange_;
    // The one before leaves meanwhile; it is let go once its process has ended.
    if (exchange_ && !exchange_->HasEnded()) {
        exchange_->Leave();
        leaving_.push_back(std::move(exchange_));
    }
    // The runner waiting in reserve, already started, where there is one.
    exchange_ = spare_ && spare_->Usable() ? std::move(spare_) : NewExchange();
    spare_.reset();
    exchange_->Show(picture_, PagesTaken::AsTouched);
    // Each module in force loads again first, with statics of its own, but
    // for one that a new module of its button takes the place of at once.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        if (it->first != replacing)
            waiting_.push_front({it->first, it->second, Into::RunnerAsItIs, {}, {}, {}});
    return *exchange_;
}

std::unique_ptr<TOperationRunner::Exchange> TOperationRunner::NewExchange()
{
    return std::make_unique<Exchange>(program_, [this](Exchange& answering) {
        // Passed over unless it is the runner in use: one in reserve, or one
        // whose place another has taken, asks nothing of the program.
        QTimer::singleShot(0, events_.get(), [this, answering = &answering] {
            if (exchange_.get() == answering && answering->Ended())
                Answered(*answering);
            std::erase_if(leaving_, [](const std::unique_ptr<Exchange>& left) { return left->HasEnded(); });
        });
    });
}

void TOperationRunner::StartSpare()
{
    if (spare_ && spare_->Usable())
        return;
    try {
        spare_ = NewExchange();
        // Its pages are taken while it waits, not in its first run.
        spare_->Show(picture_, PagesTaken::AtOnce);
    } catch (const Exception&) {
        // Without one in reserve, the next runner starts when it is needed.
        spare_.reset();
    }
}

void TOperationRunner::SendNext()
{
    while (!underWay_ && !waiting_.empty()) {
        // Once: the new runner it asks for is the one it then goes to.
        std::optional<std::int32_t> replacing;
        if (waiting_.front().into == Into::NewRunner) {
            waiting_.front().into = Into::RunnerAsItIs;
            replacing = waiting_.front().button;
            if (exchange_)
                exchange_->Retire();
        }
        Exchange* exchange = nullptr;
        try {
            exchange = &Running(replacing);
        } catch (...) {
            Request failed = std::move(waiting_.front());
            waiting_.pop_front();
            if (failed.module)
                Deliver(std::move(failed), Answer<Found>(std::current_exception()));
            else
                Deliver(std::move(failed), Answer<Rows>(std::current_exception()));
            continue;
        }
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        if (!request.module && !modules_.contains(request.button)) {
            Deliver(std::move(request),
                    Answer<Rows>(Raised<Exception>("The operation is not loaded any more: it stopped as its runner "
                                                   "started again. Save its file again to load it anew.")));
            continue;
        }
        request.picture = picture_;
        Send(*exchange, request);
        underWay_ = std::move(request);
    }
    // The next runner starts once nothing is asked of this one, so that its
    // start takes nothing from a load or a run.
    if (!underWay_ && waiting_.empty() && exchange_)
        StartSpare();
}

namespace {

// What a request is, for the progress window: "Running \"4\"".
String Doing(bool load, const String& caption)
{
    return String(load ? "Loading \"" : "Running \"") + caption + "\"";
}

} // namespace

void TOperationRunner::Send(Exchange& exchange, const Request& request)
{
    const Module& module = request.module ? *request.module : modules_.at(request.button);
    if (request.module)
        exchange.Send(LoadMessage{request.button, module.File.str(), module.Function.str(), module.Path.str()});
    else
        exchange.Send(RunMessage{request.button, request.settings});
    sentAt_ = std::chrono::steady_clock::now();
    const String doing = Doing(request.module.has_value(), module.Caption);
    const bool tunes = !request.module && request.asked != Asked::ByPress;
    shown_ = std::make_unique<ProgressShown>(
        exchange, doing, doing + ": " + module.File, module.Path, tunes ? HeldInput::ButTuning : HeldInput::All,
        request.asked == Asked::ByDrag ? Appearing::WhenLetAppear : Appearing::AfterHalfASecond);
}

void TOperationRunner::Answered(Exchange& exchange)
{
    if (!underWay_) {
        // Nothing was asked: what came is not the runner's to say.
        exchange.Retire();
        return;
    }
    Request request = std::move(*underWay_);
    underWay_.reset();
    shown_.reset();
    const double seconds = SecondsSince(sentAt_);
    const Module module = request.module ? *request.module : modules_.at(request.button);
    std::optional<RunnerReply> reply = exchange.TakeReply();
    std::exception_ptr failure;
    if (request.endedByNewBuild) {
        failure = Raised<EAbort>("The request for " + module.File + " was ended by a new build.");
    } else if (!reply) {
        failure = Ending(exchange, request);
    } else if (const auto* refused = std::get_if<RefusedMessage>(&*reply)) {
        failure = Raised<Exception>(String(refused->Reason));
    } else if (const auto* threw = std::get_if<ThrewMessage>(&*reply)) {
        // A loader may be left in a state of its own: a fresh runner then.
        if (request.module)
            exchange.Retire();
        failure = Raised<Exception>(module.File + " stopped with an error" + ThrowPlaceText(*threw, module)
                                    + (request.module ? " while loading: " : ": ") + String(threw->What));
    } else if (const auto* loaded = std::get_if<LoadedMessage>(&*reply); loaded && request.module) {
        modules_[request.button] = module;
        exchange.Loaded(request.button);
        Finish(request, Answer<Found>(Found{loaded->Function, loaded->OtherTypeDefined}, seconds));
        SendNext();
        return;
    } else if (const auto* stray = std::get_if<StrayRowMessage>(&*reply); stray && !request.module) {
        failure = Raised<Exception>(module.File + ": the operation left the pointer to row " + DecimalText(stray->Row)
                                    + " of the " + kPlaneNames[stray->Plane]
                                    + " plane pointing elsewhere than at a row of the working planes, so its result "
                                      "is not shown.");
    } else if (const auto* ran = std::get_if<RanMessage>(&*reply); ran && !request.module) {
        if (!ran->Replaced.empty()) {
            std::fprintf(stderr, "%s: %s, so its runner starts again before the next run.\n", module.File.c_str(),
                         ran->Replaced.c_str());
            exchange.Retire();
        }
        Finish(request, Answer<Rows>(Rows{request.picture, ran->Met, ran->Seconds}, seconds));
        SendNext();
        return;
    } else {
        exchange.Retire();
        failure = Raised<Exception>(module.File + ": its runner answered out of turn, and starts again.");
    }
    // A new runner took the place of one that held the module in force, to
    // load a module that it now refuses: the one in force loads there again.
    if (request.module && modules_.contains(request.button) && !exchange.Holds(request.button))
        waiting_.push_front({request.button, modules_.at(request.button), Into::RunnerAsItIs, {}, {}, {}});
    if (request.module)
        Finish(request, Answer<Found>(failure));
    else
        Finish(request, Answer<Rows>(failure));
    SendNext();
}

std::exception_ptr TOperationRunner::Ending(const Exchange& exchange, const Request& request) const
{
    const Module& module = request.module ? *request.module : modules_.at(request.button);
    const char* what = request.module ? "load" : "run";
    if (exchange.Cancelled())
        return Raised<EAbort>(String("The ") + what + " of " + module.File + " was cancelled.");
    const String end = EndText(exchange, module.File, module.Path);
    return Raised<Exception>(request.module ? module.File + ": its module stopped while loading, in a static "
                                                            "initialiser, with " + end + "."
                                            : module.File + ": the operation stopped with " + end + ".");
}

template <class Result>
void TOperationRunner::Deliver(Request request, const Answer<Result>& answer)
{
    QTimer::singleShot(0, events_.get(), [this, request = std::move(request), answer] { Finish(request, answer); });
}

void TOperationRunner::Finish(const Request& request, const Answer<Found>& answer)
{
    if (request.loaded) {
        Dispatch([&] { request.loaded(answer); });
        return;
    }
    // A module in force that does not load again into a new runner is not
    // in force any more.
    try {
        if (answer.Get().Function)
            return;
    } catch (...) {
    }
    modules_.erase(request.button);
}

void TOperationRunner::Finish(const Request& request, const Answer<Rows>& answer)
{
    if (request.ran)
        Dispatch([&] { request.ran(answer); });
}
