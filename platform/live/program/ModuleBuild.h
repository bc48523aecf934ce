#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <thread>

// What a compile told, kept as it streams by: at most about a megabyte
// whatever its length. Each line is looked at as it completes.
class CompilerOutput {
public:
    // `ownFile` as the compiler names it ("operations/Button4.cpp").
    explicit CompilerOutput(const QString& ownFile);

    void Add(const char* bytes, std::size_t size);
    // The rest of a last line without its end.
    void Finish();

    // The first line that names an error, empty when none did.
    const QByteArray& FirstError() const { return firstError_; }
    // The first line that points into the file itself ("operations/Button4.cpp:8:16: ...").
    const QByteArray& FirstPlace() const { return firstPlace_; }
    // The last lines, for a compile that ended without naming an error.
    QByteArray Tail() const;
    // Whether a line told that a process of the build ran out of memory, or
    // that the compiler was killed, as the kernel kills it when memory runs out.
    bool RanOutOfMemory() const { return ranOutOfMemory_; }

    // What a line keeps of itself, and what the tail keeps.
    static constexpr qsizetype kLineBytes = 256 * 1024;
    static constexpr qsizetype kTailBytes = 512 * 1024;

private:
    void Line(const QByteArray& line);

    QByteArray ownLine_;
    QByteArray line_;
    QByteArray firstError_;
    QByteArray firstPlace_;
    QByteArray tail_;
    bool ranOutOfMemory_ = false;
};

// The words of a compile command as a build folder's compile_commands.json
// holds it: written for the build tool, with "$$" for each "$", then for the
// shell, with quotes and backslashes, so that a folder named "it's $(touch x)"
// stands in it as "it's \$$(touch x)" within double quotes. Quotes and
// backslashes are taken as the shell takes them; nothing is expanded or run.
QStringList CompileCommandWords(const QString& command);

// One compile into a module, in the background: the compiler runs in a
// process group of its own, so that ending the build ends every process it
// started (the driver's cc1plus, as and ld among them); the group's processes
// get a limit of processor time as a backstop, and one of memory, so that a
// compile that takes memory without end (an include of /dev/zero, a template
// that instantiates itself twice over) fails at once instead of pushing the
// machine into swap; if memory runs out all the same, the kernel ends them
// first. Its output is read on a thread of its own as it comes, kept in a
// CompilerOutput, and copied to standard error at once unless it is only
// kept. Ending the object ends the build at once.
class ModuleBuild : public QObject {
public:
    enum class Outcome {
        Built,
        Failed,
        TimedOut,
        CannotStart,
        // The compiler ran out of the memory a build may take
        // (kMemoryVariable), or was killed as memory ran out.
        OutOfMemory,
    };
    // A build beside another of the same file keeps its output to itself, so
    // that the terminal shows the same errors once.
    enum class Output { CopiedToStandardError, Kept };

    struct Result {
        Outcome outcome;
        // For CannotStart, why.
        QString reason;
        const CompilerOutput& output;
        double seconds;
    };

    // Runs `command` (the compiler first) in `workingFolder`; `done` is
    // called on the window's thread once the compiler and every process of
    // its group have ended, or once it has run for `timeLimitMs` and been
    // ended. Not called when the object goes first.
    ModuleBuild(const QStringList& command, const QString& workingFolder, const QString& ownFile, int timeLimitMs,
                Output output, std::function<void(const Result&)> done);
    ~ModuleBuild() override;
    ModuleBuild(const ModuleBuild&) = delete;
    ModuleBuild& operator=(const ModuleBuild&) = delete;

    // Megabytes that each process of a build may take instead of a sixteenth
    // of the machine's memory, for an operation whose compile needs more.
    static constexpr const char* kMemoryVariable = "PIASKOWNICA_COMPILE_MEMORY_MB";

private:
    void Read(int from);
    void EndGroup();
    void Ended();

    QProcess process_;
    CompilerOutput output_;
    Output copied_;
    std::function<void(const Result&)> done_;
    std::thread reader_;
    // Written to wake the reader when the build is ended early.
    int wake_[2] = {-1, -1};
    bool processEnded_ = false;
    bool outputEnded_ = false;
    bool timedOut_ = false;
    QString failedToStart_;
    QElapsedTimer clock_;
};
