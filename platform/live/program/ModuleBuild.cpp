#include "ModuleBuild.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Processor time a process of a build may take, in seconds: a backstop
// for a compiler whose group outlives the program that started it.
constexpr rlim_t kProcessorSeconds = 90;

constexpr std::size_t kReadBytes = 64 * 1024;

// What a build's processes may take of the machine's memory when
// ModuleBuild::kMemoryVariable does not say.
constexpr rlim_t kMachineShare = 16;

// The lines by which a compiler, the assembler or the driver tells that
// memory ran out: "cc1plus: out of memory allocating 2147483664 bytes ...",
// "virtual memory exhausted: Cannot allocate memory", and the driver's
// "g++: fatal error: Killed signal terminated program cc1plus". The program's
// name is one word before its colon, so that an error that quotes these
// words ("Button4.cpp:3:2: error: #error ...") is not taken for one.
bool TellsOfMemoryRunOut(const QByteArray& line)
{
    if (line.startsWith("virtual memory exhausted"))
        return true;
    const qsizetype colon = line.indexOf(": ");
    const QByteArray program = line.left(colon);
    if (colon <= 0 || program.contains(' ') || program.contains(':'))
        return false;
    const QByteArray told = line.mid(colon + 2);
    return told.startsWith("out of memory allocating ")
           || told.startsWith("fatal error: Killed signal terminated program ");
}

// The bytes of memory each process of a build may take: its heap and private
// mappings, as RLIMIT_DATA counts them, which leaves out the precompiled
// header and the libraries that it maps from their files.
rlim_t BuildMemoryBytes()
{
    if (const char* megabytes = std::getenv(ModuleBuild::kMemoryVariable)) {
        char* end = nullptr;
        const unsigned long long given = std::strtoull(megabytes, &end, 10);
        if (given > 0 && *end == '\0')
            return static_cast<rlim_t>(given) << 20;
    }
    return static_cast<rlim_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE))
           / kMachineShare;
}

// The limits of a build's first process, which the processes it starts take
// on; only calls that are safe between fork and exec.
void TakeBuildLimits(rlim_t memoryBytes)
{
    const rlimit processorTime{kProcessorSeconds, kProcessorSeconds};
    ::setrlimit(RLIMIT_CPU, &processorTime);
    const rlimit memory{memoryBytes, memoryBytes};
    ::setrlimit(RLIMIT_DATA, &memory);
    // Ended before the program, as the runner is, if memory runs out all
    // the same.
    const int score = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (score >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(score, "1000", 4);
        ::close(score);
    }
}

// What stands within the quotes that open at `at`, which is left at their
// close: within single quotes every character as it is, within double quotes
// a backslash keeps a "$", a backquote, a double quote or a backslash from
// the shell's reading.
QString SingleQuoted(const QString& text, qsizetype& at)
{
    const qsizetype close = text.indexOf('\'', at + 1);
    const QString quoted = text.mid(at + 1, close < 0 ? -1 : close - at - 1);
    at = close < 0 ? text.size() : close;
    return quoted;
}

QString DoubleQuoted(const QString& text, qsizetype& at)
{
    QString quoted;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && QStringView(u"$`\"\\").contains(text[at + 1]))
            ++at;
        quoted += text[at];
    }
    return quoted;
}

void Append(QByteArray& kept, const char* bytes, qsizetype size, qsizetype limit)
{
    kept.append(bytes, std::min(size, std::max<qsizetype>(0, limit - kept.size())));
}

} // namespace

QStringList CompileCommandWords(const QString& command)
{
    const QString text = QString(command).replace("$$", "$");
    QStringList words;
    std::optional<QString> word;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar each = text[at];
        if (each.isSpace()) {
            if (word)
                words << *std::exchange(word, std::nullopt);
            continue;
        }
        QString& into = word ? *word : word.emplace();
        if (each == '\'')
            into += SingleQuoted(text, at);
        else if (each == '"')
            into += DoubleQuoted(text, at);
        else if (each == '\\' && at + 1 < text.size())
            into += text[++at];
        else
            into += each;
    }
    if (word)
        words << *word;
    return words;
}

CompilerOutput::CompilerOutput(const QString& ownFile) : ownLine_(ownFile.toLocal8Bit() + ":") {}

void CompilerOutput::Add(const char* bytes, std::size_t size)
{
    const char* const end = bytes + size;
    while (bytes < end) {
        const char* const lineEnd = std::find(bytes, end, '\n');
        Append(line_, bytes, lineEnd - bytes, kLineBytes);
        if (lineEnd == end)
            break;
        Line(line_);
        line_.clear();
        bytes = lineEnd + 1;
    }
    // The tail keeps the last bytes as they came, within its bound.
    const qsizetype count = static_cast<qsizetype>(size);
    if (count >= kTailBytes) {
        tail_ = QByteArray(end - kTailBytes, kTailBytes);
    } else {
        if (tail_.size() + count > kTailBytes)
            tail_.remove(0, tail_.size() + count - kTailBytes);
        tail_.append(end - count, count);
    }
}

void CompilerOutput::Finish()
{
    if (!line_.isEmpty())
        Line(line_);
    line_.clear();
}

QByteArray CompilerOutput::Tail() const
{
    return tail_;
}

void CompilerOutput::Line(const QByteArray& line)
{
    if (firstError_.isEmpty() && line.contains("error:"))
        firstError_ = line;
    if (!ranOutOfMemory_ && TellsOfMemoryRunOut(line))
        ranOutOfMemory_ = true;
    if (firstPlace_.isEmpty() && line.startsWith(ownLine_) && line.size() > ownLine_.size()
        && std::isdigit(static_cast<unsigned char>(line[ownLine_.size()])))
        firstPlace_ = line;
}

ModuleBuild::ModuleBuild(const QStringList& command, const QString& workingFolder, const QString& ownFile,
                         int timeLimitMs, Output output, std::function<void(const Result&)> done)
    : output_(ownFile), copied_(output), done_(std::move(done))
{
    int ends[2];
    if (::pipe2(wake_, O_CLOEXEC) != 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        failedToStart_ = QString("no pipe for its output: ") + std::strerror(errno);
        processEnded_ = outputEnded_ = true;
        QTimer::singleShot(0, this, [this] { Ended(); });
        return;
    }
    const int writeEnd = ends[1];
    process_.setWorkingDirectory(workingFolder);
    process_.setStandardInputFile(QProcess::nullDevice());
    // The output goes to the pipe of our own instead of Qt's, so that it is
    // read on the reader thread rather than on the window's.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.setChildProcessModifier([writeEnd, memoryBytes = BuildMemoryBytes()] {
        ::setpgid(0, 0);
        TakeBuildLimits(memoryBytes);
        ::dup2(writeEnd, STDOUT_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
    });
    connect(&process_, &QProcess::finished, this, [this] {
        processEnded_ = true;
        Ended();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failedToStart_ = process_.errorString();
        processEnded_ = true;
        Ended();
    });
    clock_.start();
    process_.start(command.first(), command.mid(1));
    // Only the compiler's processes hold the pipe's other end now: it ends
    // once they all have.
    ::close(writeEnd);
    reader_ = std::thread([this, readEnd = ends[0]] { Read(readEnd); });
    QTimer::singleShot(timeLimitMs, this, [this] {
        timedOut_ = true;
        EndGroup();
    });
}

ModuleBuild::~ModuleBuild()
{
    process_.disconnect(this);
    EndGroup();
    process_.waitForFinished(-1);
    if (reader_.joinable()) {
        const char wake = 1;
        while (::write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    for (const int end : wake_)
        if (end >= 0)
            ::close(end);
}

void ModuleBuild::EndGroup()
{
    // Until Qt has reaped the compiler, its id cannot be another's.
    if (process_.state() != QProcess::NotRunning && process_.processId() > 0)
        ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
}

void ModuleBuild::Read(int from)
{
    char bytes[kReadBytes];
    pollfd waits[2] = {{from, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[1].revents)
            break;
        const ssize_t count = ::read(from, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        if (copied_ == Output::CopiedToStandardError) {
            std::fwrite(bytes, 1, static_cast<std::size_t>(count), stderr);
            std::fflush(stderr);
        }
        output_.Add(bytes, static_cast<std::size_t>(count));
    }
    ::close(from);
    output_.Finish();
    QMetaObject::invokeMethod(
        this,
        [this] {
            reader_.join();
            outputEnded_ = true;
            Ended();
        },
        Qt::QueuedConnection);
}

void ModuleBuild::Ended()
{
    if (!processEnded_ || !outputEnded_ || !done_)
        return;
    const auto done = std::move(done_);
    done_ = nullptr;
    Outcome outcome = Outcome::Built;
    if (!failedToStart_.isEmpty())
        outcome = Outcome::CannotStart;
    else if (timedOut_)
        outcome = Outcome::TimedOut;
    else if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
        outcome = output_.RanOutOfMemory() ? Outcome::OutOfMemory : Outcome::Failed;
    done(Result{outcome, failedToStart_, output_, clock_.elapsed() / 1000.0});
}
