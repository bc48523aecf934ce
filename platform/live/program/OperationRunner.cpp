#include "OperationRunner.h"

#include <ProgressWindow.h>

#include <Exception.h>
#include <ModuleLines.h>
#include <PosixFile.h>
#include <RowTransfer.h>
#include <RunnerExchange.h>
#include <SysUtils.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The descriptor that the runner finds its end of the exchange on.
constexpr int kRunnerSocket = 3;

String DecimalText(int number)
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

} // namespace

// One runner process and its end of the socket pair. While a request waits
// for its answer, it is the progress window's job: Stop kills the runner.
class TOperationRunner::Exchange : public ProgressWait {
public:
    explicit Exchange(const String& program)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            throw Exception("The runner of the operations of one's own cannot be started: " + SystemReason(errno));
        socket_ = PosixFile(ends[0]);
        const PosixFile runnerEnd(ends[1]);
        const std::string socketArgument = std::to_string(kRunnerSocket);
        char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(socketArgument.c_str()),
                                   nullptr};
        const pid_t parent = ::getpid();
        // A plain fork, which every sanitizer follows, then only calls that
        // are safe between fork and exec in a program of many threads.
        pid_ = ::fork();
        if (pid_ < 0)
            throw Exception("The runner of the operations of one's own cannot be started: " + SystemReason(errno));
        if (pid_ == 0) {
            // The runner never outlives the program, even one killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            // dup2 clears close-on-exec on the copy; a descriptor already at
            // its place keeps it and is cleared by hand.
            if (runnerEnd.Descriptor() == kRunnerSocket)
                ::fcntl(kRunnerSocket, F_SETFD, 0);
            else
                ::dup2(runnerEnd.Descriptor(), kRunnerSocket);
            ::execve(program.c_str(), arguments, environ);
            ::_exit(127);
        }
        alive_ = true;
        notifier_.emplace(socket_.Descriptor(), QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { Receive(); });
    }

    ~Exchange()
    {
        notifier_.reset();
        // Its end of file ends an idle runner with status 0; one at work is
        // not wanted any more.
        if (waiting_)
            ::kill(pid_, SIGKILL);
        socket_.Close();
        if (alive_)
            Reap();
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool Alive() const { return alive_; }
    std::int32_t Button() const { return button_; }
    bool Cancelled() const { return cancelled_; }
    // What the runner wrote of its stop, if it wrote anything.
    const std::optional<RunnerMessage>& StopReport() const { return stop_; }
    // Once the runner has ended: its status, as waitpid gives it.
    int Status() const { return status_; }

    // Hands the picture's planes over; no answer follows.
    void Send(const RunnerMessageHead& head, int file) { SendRunnerMessage(socket_.Descriptor(), head, {}, file); }

    // Sends a request and waits for its answer; none when the runner ended
    // first, or was stopped.
    std::optional<RunnerMessage> Ask(const RunnerMessageHead& head, const String& text, const String& title,
                                     const String& shown, const String& detail)
    {
        reply_.reset();
        button_ = head.Button;
        if (alive_)
            SendRunnerMessage(socket_.Descriptor(), head, text.str());
        waiting_ = true;
        WaitShowingProgress(*this, title, shown, detail);
        waiting_ = false;
        button_ = -1;
        return std::exchange(reply_, std::nullopt);
    }

    bool Ended() const override { return reply_.has_value() || !alive_; }
    bool Stopped() const override { return cancelled_; }
    void Stop() override
    {
        cancelled_ = true;
        if (alive_)
            ::kill(pid_, SIGKILL);
    }
    double DoneShare() const override { return -1; }

private:
    void Receive()
    {
        std::optional<RunnerMessage> message = ReceiveRunnerMessage(socket_.Descriptor());
        if (!message) {
            // Its end of file: the runner has ended.
            notifier_->setEnabled(false);
            Reap();
        } else if (message->Head.Kind == RunnerMessageKind::Stopped) {
            // Its end follows.
            stop_ = std::move(message);
            return;
        } else {
            reply_ = std::move(message);
        }
        Wake();
    }

    void Reap()
    {
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        alive_ = false;
    }

    PosixFile socket_;
    pid_t pid_ = -1;
    bool alive_ = false;
    bool waiting_ = false;
    bool cancelled_ = false;
    int status_ = 0;
    std::int32_t button_ = -1;
    std::optional<QSocketNotifier> notifier_;
    std::optional<RunnerMessage> reply_;
    std::optional<RunnerMessage> stop_;
};

namespace {

// Why the runner ended, for a box: "with a segmentation fault at
// operations/Button4.cpp:12".
String EndText(const TOperationRunner::Exchange& exchange, const String& file, const String& module)
{
    String what;
    const std::optional<RunnerMessage>& report = exchange.StopReport();
    const int status = exchange.Status();
    if (report && report->Head.First == static_cast<std::int64_t>(StopCause::Signal))
        what = SignalText(static_cast<int>(report->Head.Second));
    else if (report && report->Head.First == static_cast<std::int64_t>(StopCause::Exit))
        what = "a call of exit(" + DecimalText(WIFEXITED(status) ? WEXITSTATUS(status) : 0) + ")";
    else if (report)
        what = "a report of the sanitizer, on the terminal";
    else if (WIFSIGNALED(status))
        what = SignalText(WTERMSIG(status));
    else
        what = "its process ending with status " + DecimalText(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
    if (report) {
        const std::vector<std::uint64_t> frames = report->Frames();
        const String ownFile(std::filesystem::path(file.str()).filename().string());
        if (const std::optional<SourceLine> line = FirstLineInModule(
                module, static_cast<std::uint64_t>(report->Head.Third), frames, ownFile))
            what = what + " at " + LineText(*line, file);
    }
    return what;
}

} // namespace

TOperationRunner::TOperationRunner(String runner) : program_(std::move(runner)) {}

TOperationRunner::~TOperationRunner() = default;

void TOperationRunner::TakePicture(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height)
{
    picture_ = SharedPlanes::Create(source, width, height);
    if (exchange_ && exchange_->Alive())
        exchange_->Send({RunnerMessageKind::Picture, 0, width, height}, picture_.Descriptor());
}

TOperationRunner::Exchange& TOperationRunner::Running()
{
    // A runner stopped is killed, though its end may not have been read yet,
    // and one stopped as its answer came has answered: never asked again.
    if (exchange_ && exchange_->Alive() && !exchange_->Cancelled())
        return *exchange_;
    exchange_.reset();
    exchange_ = std::make_unique<Exchange>(program_);
    if (picture_.IsMapped())
        exchange_->Send({RunnerMessageKind::Picture, 0, picture_.Width(), picture_.Height()}, picture_.Descriptor());
    // Each module in force starts again with statics of its own.
    for (auto it = modules_.begin(); it != modules_.end();) {
        const Module module = it->second;
        const std::int32_t button = it->first;
        ++it;
        try {
            LoadInto(*exchange_, button, module);
        } catch (...) {
            modules_.erase(button);
            throw;
        }
    }
    return *exchange_;
}

TOperationRunner::Found TOperationRunner::Load(std::int32_t button, const String& file, const String& function,
                                               const String& caption, const String& module)
{
    const Module loading{file, function, caption, module};
    const Found found = LoadInto(Running(), button, loading);
    modules_[button] = loading;
    return found;
}

TOperationRunner::Found TOperationRunner::LoadInto(Exchange& exchange, std::int32_t button, const Module& module)
{
    const std::optional<RunnerMessage> reply
        = exchange.Ask({RunnerMessageKind::Load, button}, module.file + "\n" + module.function + "\n" + module.path,
                       "Loading \"" + module.caption + "\"",
                       "Loading \"" + module.caption + "\": " + module.file, module.path);
    if (!reply) {
        if (exchange.Cancelled())
            throw EAbort("The load of " + module.file + " was cancelled.");
        throw Exception(module.file + ": its module stopped while loading, in a static initialiser, with "
                        + EndText(exchange, module.file, module.path) + ".");
    }
    if (reply->Head.Kind == RunnerMessageKind::Refused)
        throw Exception(String(reply->Text));
    if (reply->Head.Kind == RunnerMessageKind::Threw) {
        // The loader may be left in a state of its own: a fresh runner.
        exchange_.reset();
        throw Exception(module.file + " stopped with an error while loading: " + String(reply->Text));
    }
    return {reply->Head.First != 0, reply->Head.Second != 0};
}

const ChannelPlane (&TOperationRunner::Run(std::int32_t button))[3]
{
    Exchange& exchange = Running();
    const auto loaded = modules_.find(button);
    if (loaded == modules_.end())
        throw Exception("The operation is not loaded any more: it stopped as its runner started again. Save its file "
                        "again to load it anew.");
    const Module& module = loaded->second;
    const std::optional<RunnerMessage> reply
        = exchange.Ask({RunnerMessageKind::Run, button}, String(), "Running \"" + module.caption + "\"",
                       "Running \"" + module.caption + "\": " + module.file, module.path);
    if (!reply) {
        if (exchange.Cancelled())
            throw EAbort("The run of " + module.file + " was cancelled.");
        throw Exception(module.file + ": the operation stopped with " + EndText(exchange, module.file, module.path)
                        + ".");
    }
    if (reply->Head.Kind == RunnerMessageKind::Threw)
        throw Exception(module.file + " stopped with an error: " + String(reply->Text));
    return picture_.Work;
}

void TOperationRunner::EndRunOf(std::int32_t button)
{
    if (exchange_ && exchange_->Button() == button)
        exchange_->Stop();
}

void TOperationRunner::Forget(std::int32_t button)
{
    modules_.erase(button);
}
