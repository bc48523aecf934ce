#include "FileBuilds.h"

#include "ModuleCache.h"
#include "OpenCvHeaders.h"
#include <ModuleSymbols.h>
#include <QtBridge.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The longest line of compiler output that the box shows whole.
constexpr qsizetype kShownLineCharacters = 300;

// How a file includes OpenCV, or the planes as its matrices.
const QRegularExpression kOpenCvInclude(R"(^\s*#\s*include\s*[<"](opencv2/|PlanesAsMats\.h))",
                                        QRegularExpression::MultilineOption);

// The packages a file with OpenCV needs where the build was made without it.
const QString kOpenCvPackages = "libopencv-core-dev and libopencv-imgproc-dev";

// What `path` is compiled with, told by its include lines.
BuildCommands::Headers HeadersOf(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return BuildCommands::Headers::Ours;
    return kOpenCvInclude.match(QString::fromUtf8(file.readAll())).hasMatch() ? BuildCommands::Headers::WithOpenCv
                                                                             : BuildCommands::Headers::Ours;
}

// A line of compiler output as the box shows it: whole unless very long,
// so that the box stays within the screen.
QString Shown(const QByteArray& line)
{
    const QString text = QString::fromLocal8Bit(line).trimmed();
    return text.size() <= kShownLineCharacters ? text : text.left(kShownLineCharacters) + "…";
}

QString LastLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : Shown(lines.last());
}

} // namespace

// A build's object, which may be reporting as its owner lets it go: once
// it has reported, it goes when its report has ended.
class FileBuilds::Running : public RunningBuild {
public:
    ~Running() override
    {
        if (reported)
            object.release()->deleteLater();
    }

    // `next` in the place of the object, which may be the one reporting.
    void Replace(std::unique_ptr<QObject> next)
    {
        if (object)
            object.release()->deleteLater();
        object = std::move(next);
    }

    std::unique_ptr<QObject> object;
    bool reported = false;
};

FileBuilds::FileBuilds(const Shared& shared, const OperationFileNames& names, std::string symbol, QString path)
    : shared_(shared), names_(names), symbol_(std::move(symbol)), path_(std::move(path))
{
}

StartedBuilds FileBuilds::Start(Ended ended)
{
    headers_ = shared_.commands.HasOpenCv() ? HeadersOf(path_) : BuildCommands::Headers::Ours;
    const QString key = CacheKey();
    const QString kept = key.isEmpty() ? QString() : shared_.cache.Find(key);
    if (!kept.isEmpty()) {
        // A copy, so that it starts with statics of its own.
        const QString module = NewModulePath();
        if (QFile::copy(kept, module))
            return {Kept(key, module, std::move(ended)), nullptr};
    }
    StartedBuilds started{Optimised(key, ended), nullptr};
    if (HasQuickBuild())
        started.quick = Quick(std::move(ended));
    return started;
}

std::unique_ptr<RunningBuild> FileBuilds::Kept(const QString& key, const QString& module, Ended ended)
{
    auto running = std::make_unique<Running>();
    running->object = std::make_unique<QObject>();
    QTimer::singleShot(0, running->object.get(),
                       [this, running = running.get(), module, headers = OwnHeaders(shared_.cache.HeadersOf(key)),
                        ended = std::move(ended)] {
                           running->reported = true;
                           BuildEnd end = LookedAt(module, 0);
                           end.headers = headers;
                           ended(TModuleBuild::Optimised, end);
                       });
    return running;
}

std::unique_ptr<RunningBuild> FileBuilds::Optimised(const QString& key, Ended ended)
{
    return AfterItsHeader(TModuleBuild::Optimised, [this, key, ended = std::move(ended)](Running& running) {
        return OptimisedBuild(running, key, ended);
    });
}

std::unique_ptr<RunningBuild> FileBuilds::Quick(Ended ended)
{
    return AfterItsHeader(TModuleBuild::Quick,
                          [this, ended = std::move(ended)](Running& running) { return QuickBuild(running, ended); });
}

std::unique_ptr<RunningBuild> FileBuilds::AfterItsHeader(TModuleBuild kind,
                                                         std::function<std::unique_ptr<QObject>(Running&)> start)
{
    auto running = std::make_unique<Running>();
    if (headers_ == BuildCommands::Headers::Ours)
        running->object = start(*running);
    else
        running->object = shared_.openCv.WhenMade(
            kind, [running = running.get(), start = std::move(start)] { running->Replace(start(*running)); });
    return running;
}

std::unique_ptr<QObject> FileBuilds::OptimisedBuild(Running& running, const QString& key, const Ended& ended)
{
    const QString module = NewModulePath();
    const QString dependencies = QFileInfo(module).path() + "/" + QFileInfo(module).completeBaseName() + ".d";
    const QStringList bare = shared_.commands.Command(names_.shown, module, TModuleBuild::Optimised, headers_);
    const qsizetype flagsEnd = bare.indexOf("-shared");
    const QStringList command = bare.first(flagsEnd) + QStringList{"-MD", "-MF", dependencies} + bare.sliced(flagsEnd);
    // The quick build, when there is one, tells the terminal of both.
    const bool quickBeside = HasQuickBuild();
    const auto started = std::filesystem::file_time_type::clock::now();
    return std::make_unique<ModuleBuild>(
        command, shared_.workingFolder, names_.shown, shared_.limitSeconds * 1000,
        quickBeside ? ModuleBuild::Output::Kept : ModuleBuild::Output::CopiedToStandardError,
        [this, running = &running, key, module, dependencies, quickBeside, started,
         ended](const ModuleBuild::Result& result) {
            running->reported = true;
            const QStringList headers = HeadersListed(dependencies, shared_.workingFolder);
            // Kept only when the file read at the start is the one compiled.
            if (result.outcome == ModuleBuild::Outcome::Built && !key.isEmpty() && CacheKey() == key)
                shared_.cache.Keep(key, module, headers, started);
            QFile::remove(dependencies);
            BuildEnd end = EndOf(result, module);
            end.headers = OwnHeaders(headers);
            if (quickBeside && result.outcome != ModuleBuild::Outcome::Built)
                end.kept = QString::fromLocal8Bit(result.output.FirstError() + "\n" + result.output.Tail());
            ended(TModuleBuild::Optimised, end);
        });
}

std::unique_ptr<QObject> FileBuilds::QuickBuild(Running& running, const Ended& ended)
{
    const QString module = NewModulePath();
    return std::make_unique<ModuleBuild>(
        shared_.commands.Command(names_.shown, module, TModuleBuild::Quick, headers_), shared_.workingFolder,
        names_.shown, shared_.limitSeconds * 1000, ModuleBuild::Output::CopiedToStandardError,
        [this, running = &running, module, ended](const ModuleBuild::Result& result) {
            running->reported = true;
            ended(TModuleBuild::Quick, EndOf(result, module));
        });
}

QStringList FileBuilds::OwnHeaders(const QStringList& headers) const
{
    const QString folder = QFileInfo(path_).absolutePath() + "/";
    QStringList own;
    for (const QString& header : headers)
        if (header.startsWith(folder) && header != path_)
            own << header;
    return own;
}

QString FileBuilds::CacheKey() const
{
    // With the file as the compiler is given it, "mine/Button4.cpp": the
    // module's line tables name it so, and so do the lines of its faults.
    return shared_.cache.KeyOf(path_, FlagsOf(TModuleBuild::Optimised) << names_.shown);
}

bool FileBuilds::HasQuickBuild() const
{
    return !FlagsOf(TModuleBuild::Quick).isEmpty();
}

QStringList FileBuilds::FlagsOf(TModuleBuild kind) const
{
    return shared_.commands.CompilerAndFlags(names_.name, kind, headers_);
}

QString FileBuilds::NewModulePath()
{
    return shared_.modulesFolder + "/" + QFileInfo(names_.name).completeBaseName() + "-"
           + QString::number(++modulesMade_) + ".so";
}

BuildEnd FileBuilds::EndOf(const ModuleBuild::Result& result, const QString& module) const
{
    if (result.outcome == ModuleBuild::Outcome::Built)
        return LookedAt(module, result.seconds);
    // What a compile that did not end well may have left.
    QFile::remove(module);
    if (result.outcome == ModuleBuild::Outcome::CannotStart)
        return {BuildEnd::Ending::CannotStart, {}, result.seconds, result.reason, {}};
    if (result.outcome == ModuleBuild::Outcome::TimedOut)
        return {BuildEnd::Ending::TimedOut, {}, result.seconds, {}, {}};
    if (result.outcome == ModuleBuild::Outcome::OutOfMemory)
        return {BuildEnd::Ending::OutOfMemory, {}, result.seconds, {}, {}};
    return {BuildEnd::Ending::DoesNotCompile, {}, result.seconds, FailureLines(result.output), {}};
}

BuildEnd FileBuilds::LookedAt(const QString& module, double seconds) const
{
    const std::vector<std::string> functions = FunctionsDefinedBy(FromQString(module), FromQString(names_.name).str());
    const auto defines = [&](auto test) { return std::any_of(functions.begin(), functions.end(), test); };
    const std::string prefix = MangledPrefix(names_.function.toStdString());
    BuildEnd end{BuildEnd::Ending::Defines, module, seconds, {}, {}};
    if (defines([&](const std::string& name) { return name == symbol_; }))
        return end;
    if (defines([&](const std::string& name) { return name.starts_with(prefix); }))
        end.ending = BuildEnd::Ending::DefinesOtherParameters;
    else if (!functions.empty())
        end.ending = BuildEnd::Ending::DefinesOtherFunctions;
    else
        end.ending = BuildEnd::Ending::DefinesNothing;
    QFile::remove(module);
    end.module.clear();
    return end;
}

// The first error, and where in the file it comes from when the error itself
// lies in a header.
QString FileBuilds::FailureLines(const CompilerOutput& output) const
{
    QString error = Shown(output.FirstError());
    if (error.isEmpty()) {
        error = "The compiler stopped without naming an error.";
        const QString last = LastLine(output.Tail());
        if (!last.isEmpty())
            error += " Its last line:\n" + last;
    }
    if (!shared_.commands.HasOpenCv() && HeadersOf(path_) == BuildCommands::Headers::WithOpenCv)
        error = names_.shown + " uses OpenCV, which this build was made without: install " + kOpenCvPackages
                + " (bash scripts/install-deps does), then make build again.\n" + error;
    QString place;
    if (!output.FirstPlace().isEmpty() && !output.FirstError().startsWith(names_.shown.toLocal8Bit() + ":"))
        place = Shown(output.FirstPlace().simplified()) + "\n";
    return place + error;
}
