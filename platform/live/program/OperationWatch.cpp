#include "OperationWatch.h"

#include <Exception.h>
#include <LockedTemporaryFolder.h>
#include "ModuleBuild.h"
#include "ModuleCache.h"
#include <ModuleSymbols.h>
#include <QtBridge.h>
#include <WhenIdle.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <utility>


namespace {

// The build's commands for a file, without its output and its source, the
// compiler first: the one of its optimised module, and the one of its quick
// build, empty where the build has none.
struct FileCommands {
    QStringList optimised;
    QStringList quick;
};
using Commands = std::map<QString, FileCommands>;

// The build's target whose commands compile the operation files quickly.
const QString kQuickTargetFolder = "/QuickOperations.dir/";

// Between the window's frame and the build box under it.
constexpr int kBoxGap = 8;

// The longest line of compiler output that the box shows whole.
constexpr qsizetype kShownLineCharacters = 300;

constexpr const char* kModulesFolderPrefix = "piaskownica-modules-";

int buildLimitSeconds = TOperationWatch::kBuildLimitSeconds;

// The build's commands for each file of `builtFolder` named in `files`;
// none when one of them has no optimised command or its compiler cannot be
// run.
std::optional<Commands> CommandsOfBuild(const QString& buildFolder, const QString& builtFolder,
                                        const std::vector<TOperationFile>& files)
{
    QFile file(buildFolder + "/compile_commands.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    Commands commands;
    for (const TOperationFile& each : files) {
        const QString name = ToQString(each.Name);
        const QString source = builtFolder + "/" + name;
        for (const QJsonValue& entry : entries) {
            if (entry["file"].toString() != source)
                continue;
            const QStringList words = QProcess::splitCommand(entry["command"].toString());
            QStringList command;
            bool quick = false;
            // The object file, its source and its dependency file are the
            // build's own; everything else is kept as it is.
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (words[i] == "-o" && i + 1 < words.size())
                    quick = words[i + 1].contains(kQuickTargetFolder);
                if (words[i] == "-o" || words[i] == "-c" || words[i] == "-MT" || words[i] == "-MF")
                    ++i;
                else if (words[i] != "-MD")
                    command << words[i];
            }
            if (!command.isEmpty() && QFileInfo(command.first()).isExecutable())
                (quick ? commands[name].quick : commands[name].optimised) = command;
        }
        if (commands[name].optimised.isEmpty())
            return std::nullopt;
    }
    return commands;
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

void PrintOnStandardError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

class TOperationWatch::Watching : public QObject {
public:
    Watching(const QString& folder, const std::vector<TOperationFile>& files, Commands commands,
             const QString& cacheFolder, QWidget* window, TOperationEvents events)
        : folder_(folder), parent_(QFileInfo(folder).absolutePath()), window_(window), events_(std::move(events)),
          cache_(cacheFolder)
    {
        const QString folderName = QFileInfo(folder).fileName();
        for (const TOperationFile& each : files) {
            File& file = files_.emplace_back();
            file.name = ToQString(each.Name);
            file.function = ToQString(each.Function);
            file.symbol = each.Symbol.str();
            file.declaration = ToQString(each.Declaration);
            file.shown = folderName + "/" + file.name;
            file.commands = commands[file.name];
        }
        // The folder's own folder tells of the folder made again; each path
        // is watched anew after every event, so that the watch follows the
        // path to whatever file it now names.
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { LookAtFiles(); });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { LookAtFiles(); });
        WatchPaths();
        // The program's operations may be older than their files: each one
        // there is built at once, or taken as kept.
        for (File& file : files_) {
            file.stamp = FileStamp(PathOf(file));
            if (!file.stamp.isEmpty())
                Build(file);
        }
    }

    ~Watching() override
    {
        for (File& file : files_)
            EndBuilds(file);
        delete box_;
    }

    QStringList BuildCommand(const QString& name, const QString& module, TModuleBuild kind) const
    {
        for (const File& file : files_)
            if (file.name == name) {
                const QStringList& command =
                    kind == TModuleBuild::Quick ? file.commands.quick : file.commands.optimised;
                return command.isEmpty() ? command
                                         : command + QStringList{"-shared", "-Wl,-Bsymbolic", "-o", module, file.shown};
            }
        return {};
    }

    int BuildsStarted() const { return buildsStarted_; }

    bool LoadWaiting() const
    {
        return std::any_of(files_.begin(), files_.end(), [](const File& file) { return file.loadWaiting; });
    }

    bool Settled() const
    {
        return stepsWaiting_ == 0 && std::none_of(files_.begin(), files_.end(), [](const File& file) {
                   return file.build != nullptr || file.quickBuild != nullptr;
               });
    }

private:
    struct File {
        QString name;
        QString function;
        std::string symbol;
        QString declaration;
        // As the user sees it, and as the compiler names it: "operations/Button4.cpp".
        QString shown;
        FileCommands commands;
        // The optimised build of the file's latest version, and its quick build.
        std::unique_ptr<ModuleBuild> build;
        std::unique_ptr<ModuleBuild> quickBuild;
        // Counts the versions built, so that an older one's module is passed over.
        int generation = 0;
        // Counts the modules handed on, so that one still waiting to load is
        // passed over once a later one is handed on.
        int handovers = 0;
        // The generation whose quick build's module is in force, which its
        // optimised module replaces without a new run; 0 when none.
        int quickInForce = 0;
        // The generation whose quick build failed, and told the terminal why.
        int quickFailed = 0;
        QByteArray stamp;
        // The module whose operation is in force, handed on by this watch.
        QString inForce;
        bool loadWaiting = false;
        // The build box's text while the file's last build failed.
        QString failure;
        int failedAt = 0;
    };

    QString PathOf(const File& file) const { return folder_ + "/" + file.name; }

    // RunWhenIdle for a step of the watch's own, passed over once it has gone.
    void WhenIdle(std::function<void()> step)
    {
        ++stepsWaiting_;
        RunWhenIdle([self = QPointer(this), step = std::move(step)] {
            if (!self)
                return;
            --self->stepsWaiting_;
            step();
        });
    }

    void WatchPaths()
    {
        const QStringList watched = watcher_.files() + watcher_.directories();
        if (!watched.isEmpty())
            watcher_.removePaths(watched);
        QStringList paths{parent_};
        if (QFileInfo(folder_).isDir())
            paths << folder_;
        for (const File& file : files_)
            if (QFileInfo::exists(PathOf(file)))
                paths << PathOf(file);
        watcher_.addPaths(paths);
    }

    void LookAtFiles()
    {
        // Watched anew first, so that a change meanwhile shows in the stamps.
        WatchPaths();
        for (File& file : files_) {
            const QByteArray stamp = FileStamp(PathOf(file));
            if (stamp == file.stamp)
                continue;
            file.stamp = stamp;
            if (stamp.isEmpty())
                Remove(file);
            else
                Build(file);
        }
    }

    void EndBuilds(File& file)
    {
        file.build.reset();
        file.quickBuild.reset();
    }

    // The button has no operation from the file.
    void Remove(File& file)
    {
        EndBuilds(file);
        ++file.generation;
        file.loadWaiting = false;
        SetFailure(file, {});
        RemoveModuleInForce(file);
        WhenIdle([this, name = file.name] { events_.OnRemoved(FromQString(name)); });
    }

    void RemoveModuleInForce(File& file)
    {
        if (!file.inForce.isEmpty())
            QFile::remove(file.inForce);
        file.inForce.clear();
    }

    // A module file of this run's own, never loaded before.
    QString NewModulePath(const File& file, const char* ending)
    {
        return ToQString(modules_.Path()) + "/" + QFileInfo(file.name).completeBaseName() + "-"
               + QString::number(++modulesMade_) + ending;
    }

    // The file's optimised module from the modules kept, or else its two
    // builds side by side: the quick one's module shows first, and the
    // optimised one's takes its place.
    void Build(File& file)
    {
        EndBuilds(file);
        file.loadWaiting = false;
        const int generation = ++file.generation;
        const QString key = cache_.KeyOf(PathOf(file), file.commands.optimised);
        const QString kept = key.isEmpty() ? QString() : cache_.Find(key);
        if (!kept.isEmpty()) {
            // A copy, so that it starts with statics of its own.
            const QString module = NewModulePath(file, ".so");
            if (QFile::copy(kept, module)) {
                Check(file, generation, module, 0, TModuleBuild::Optimised);
                return;
            }
        }
        ++buildsStarted_;
        const QString module = NewModulePath(file, ".so");
        const QString dependencies = QFileInfo(module).path() + "/" + QFileInfo(module).completeBaseName() + ".d";
        QStringList command = BuildCommand(file.name, module, TModuleBuild::Optimised);
        command.insert(command.indexOf("-shared"), "-MD");
        command.insert(command.indexOf("-shared"), "-MF");
        command.insert(command.indexOf("-shared"), dependencies);
        // The quick build, when there is one, tells the terminal of both.
        file.build = std::make_unique<ModuleBuild>(
            command, parent_, file.shown, buildLimitSeconds * 1000,
            file.commands.quick.isEmpty() ? ModuleBuild::Output::CopiedToStandardError : ModuleBuild::Output::Kept,
            [this, &file, generation, key, module, dependencies](const ModuleBuild::Result& result) {
                Built(file, generation, key, module, dependencies, result);
            });
        if (file.commands.quick.isEmpty())
            return;
        const QString quickModule = NewModulePath(file, ".so");
        file.quickBuild = std::make_unique<ModuleBuild>(
            BuildCommand(file.name, quickModule, TModuleBuild::Quick), parent_, file.shown, buildLimitSeconds * 1000,
            ModuleBuild::Output::CopiedToStandardError,
            [this, &file, generation, quickModule](const ModuleBuild::Result& result) {
                QuickBuilt(file, generation, quickModule, result);
            });
    }

    void QuickBuilt(File& file, int generation, const QString& module, const ModuleBuild::Result& result)
    {
        file.quickBuild.release()->deleteLater();
        switch (result.outcome) {
        case ModuleBuild::Outcome::Failed:
            // The optimised build, which goes on, would fail with the same
            // errors unless they were the quick build's own (its link, say).
            file.quickFailed = generation;
            SetFailure(file, FailureText(file, result.output));
            return;
        case ModuleBuild::Outcome::CannotStart:
        case ModuleBuild::Outcome::TimedOut:
            // The optimised build goes on, and tells of its own end.
            QFile::remove(module);
            return;
        case ModuleBuild::Outcome::Built:
            break;
        }
        if (!Check(file, generation, module, result.seconds, TModuleBuild::Quick))
            file.build.reset();
    }

    void Built(File& file, int generation, const QString& key, const QString& module, const QString& dependencies,
               const ModuleBuild::Result& result)
    {
        // Called from the build's own event: it goes once that has ended.
        file.build.release()->deleteLater();
        file.quickBuild.reset();
        if (result.outcome != ModuleBuild::Outcome::Built && !file.commands.quick.isEmpty()
            && file.quickFailed != generation) {
            // What it kept while its quick build told the terminal.
            PrintOnStandardError(QString::fromLocal8Bit(result.output.FirstError() + "\n" + result.output.Tail()));
        }
        switch (result.outcome) {
        case ModuleBuild::Outcome::CannotStart:
            SetFailure(file, file.shown + " cannot be built: " + result.reason);
            return;
        case ModuleBuild::Outcome::TimedOut:
            if (file.quickInForce == generation)
                SetFailure(file, QString("%1 took more than %2 s to compile with full optimisation, so that build was "
                                         "ended: its quick build stays in force, and runs more slowly. Its compiler's "
                                         "output so far is on standard error.")
                                     .arg(file.shown)
                                     .arg(buildLimitSeconds));
            else
                SetFailure(file, QString("%1 took more than %2 s to compile, so its build was ended%3. Its compiler's "
                                         "output so far is on standard error.")
                                     .arg(file.shown)
                                     .arg(buildLimitSeconds)
                                     .arg(StaysInForce(file)));
            return;
        case ModuleBuild::Outcome::Failed:
            SetFailure(file, FailureText(file, result.output));
            return;
        case ModuleBuild::Outcome::Built:
            break;
        }
        // Kept only when the file read at the start is the one compiled.
        if (!key.isEmpty() && cache_.KeyOf(PathOf(file), file.commands.optimised) == key)
            cache_.Keep(key, module, dependencies);
        QFile::remove(dependencies);
        Check(file, generation, module, result.seconds, TModuleBuild::Optimised);
    }

    // What the module defines decides what becomes of it: only one that
    // defines the function with its type is handed on, and then loaded once
    // the window is idle; whether it was.
    bool Check(File& file, int generation, const QString& module, double buildSeconds, TModuleBuild kind)
    {
        const std::vector<std::string> functions = FunctionsDefinedBy(FromQString(module), file.name.toStdString());
        const auto defines = [&](auto test) { return std::any_of(functions.begin(), functions.end(), test); };
        const std::string prefix = MangledPrefix(file.function.toStdString());
        const QString mustRead = ". It must read:\n\n" + file.declaration;
        if (defines([&](const std::string& name) { return name == file.symbol; })) {
            // The same code as the quick module in force or loading: its run
            // or its load under way is not to be ended.
            if (!(kind == TModuleBuild::Optimised && file.quickInForce == generation)) {
                SetFailure(file, {});
                if (events_.OnBuilt)
                    events_.OnBuilt(FromQString(file.name));
            }
            file.loadWaiting = true;
            const int handed = ++file.handovers;
            WhenIdle([this, &file, generation, handed, module, buildSeconds, kind] {
                if (generation != file.generation || handed != file.handovers) {
                    QFile::remove(module);
                    return;
                }
                file.loadWaiting = false;
                // Whether the quick module's load went well is known only now.
                Load(file, module, buildSeconds, kind,
                     kind == TModuleBuild::Optimised && file.quickInForce == generation ? THandoverRun::InPlaceOfQuick
                                                                                         : THandoverRun::Shown);
            });
            return true;
        }
        QFile::remove(module);
        if (defines([&](const std::string& name) { return name.starts_with(prefix); }))
            SetFailure(file, file.shown + " defines " + file.function + " with other parameters than an operation has"
                                 + ResultViewStill(file) + mustRead);
        else if (!functions.empty())
            SetFailure(file, file.shown + " defines no " + file.function + ResultViewStill(file) + mustRead);
        else
            // Nothing at all, as the shipped files: no operation, and nothing to say.
            Remove(file);
        return false;
    }

    void Load(File& file, const QString& module, double buildSeconds, TModuleBuild kind, THandoverRun run)
    {
        // A quick module is taken as in force while it loads, since the
        // optimised one may be built meanwhile.
        const int quickBefore = file.quickInForce;
        if (kind == TModuleBuild::Quick)
            file.quickInForce = file.generation;
        events_.OnHandover(
            {FromQString(file.name), FromQString(module), kind, run},
            [self = QPointer(this), &file, module, buildSeconds, kind, quickBefore](const TLoadOutcome& outcome) {
                if (self)
                    self->Loaded(file, module, buildSeconds, kind, quickBefore, outcome);
            });
    }

    void Loaded(File& file, const QString& module, double buildSeconds, TModuleBuild kind, int quickBefore,
                const TLoadOutcome& outcome)
    {
        if (outcome.End != TLoadOutcome::Ending::Loaded) {
            // Nor is a module to be loaded later: the optimised one would be
            // refused the same way.
            file.quickInForce = quickBefore;
            QFile::remove(module);
            file.build.reset();
            if (outcome.End == TLoadOutcome::Ending::Refused)
                SetFailure(file, ToQString(outcome.Refusal));
            return;
        }
        RemoveModuleInForce(file);
        file.inForce = module;
        if (kind == TModuleBuild::Optimised)
            file.quickInForce = 0;
        PrintOnStandardError(QString("%1: %2 %3 s, load %4 s\n")
                                 .arg(file.shown)
                                 .arg(kind == TModuleBuild::Quick ? "quick build" : "optimised build")
                                 .arg(buildSeconds, 0, 'f', 3)
                                 .arg(outcome.LoadSeconds, 0, 'f', 3));
    }

    // Said of a failed build: what stays as it was.
    QString StaysInForce(const File& file) const
    {
        return file.inForce.isEmpty() ? QString() : QString(", and the operation loaded before stays in force");
    }

    QString ResultViewStill(const File& file) const
    {
        return file.inForce.isEmpty()
                   ? QString(", so it gives its button no operation, and the result view still shows what it showed "
                             "before")
                   : QString(", so the operation loaded before stays in force, and the result view still shows its "
                             "result");
    }

    // The build box's text for a file that did not compile: the first error,
    // and where in the file it comes from when the error itself lies in a
    // header.
    QString FailureText(const File& file, const CompilerOutput& output) const
    {
        QString error = Shown(output.FirstError());
        if (error.isEmpty()) {
            error = "The compiler stopped without naming an error.";
            const QString last = LastLine(output.Tail());
            if (!last.isEmpty())
                error += " Its last line:\n" + last;
        }
        QString place;
        if (!output.FirstPlace().isEmpty() && !output.FirstError().startsWith(file.shown.toLocal8Bit() + ":"))
            place = Shown(output.FirstPlace().simplified()) + "\n";
        return file.shown + " does not compile" + StaysInForce(file) + ":\n\n" + place + error
               + "\n\nThe compiler's whole output is on standard error.";
    }

    // One box for all files: the text of the latest failure of a file that
    // has not built since; closed once there is none.
    void SetFailure(File& file, const QString& text)
    {
        file.failure = text;
        file.failedAt = text.isEmpty() ? 0 : ++failures_;
        const File* latest = nullptr;
        for (const File& each : files_)
            if (each.failedAt && (!latest || each.failedAt > latest->failedAt))
                latest = &each;
        if (!latest) {
            if (box_)
                box_->hide();
            return;
        }
        if (!box_) {
            box_ = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), QString(),
                                   QMessageBox::Ok, window_);
            box_->setTextFormat(Qt::PlainText);
            box_->setWindowModality(Qt::NonModal);
            // The person is typing in the editor: the box must not take the keys.
            box_->setAttribute(Qt::WA_ShowWithoutActivating);
        }
        box_->setText(latest->failure);
        // Under the window, so that both pictures stay in sight.
        box_->adjustSize();
        if (!box_->isVisible()) {
            const QRect frame = window_->frameGeometry();
            box_->move(frame.left(), frame.bottom() + kBoxGap);
        }
        KeepOnScreen(*box_, box_->size());
        box_->show();
    }

    QString folder_;
    // The folder's own folder, watched for the folder made again.
    QString parent_;
    QWidget* window_;
    TOperationEvents events_;
    ModuleCache cache_;
    // Before the files, whose builds write into it and end first.
    LockedTemporaryFolder modules_{kModulesFolderPrefix};
    std::list<File> files_;
    QFileSystemWatcher watcher_;
    int modulesMade_ = 0;
    int buildsStarted_ = 0;
    int failures_ = 0;
    int stepsWaiting_ = 0;
    // Its window's child, which may go first.
    QPointer<QMessageBox> box_;
};

std::unique_ptr<TOperationWatch> TOperationWatch::Start(const String& folder, const std::vector<TOperationFile>& files,
                                                        const String& buildFolder, const String& builtFolder,
                                                        TWinControl& window, TOperationEvents events)
{
    if (!QFileInfo(ToQString(folder)).isDir())
        return nullptr;
    std::optional<Commands> commands = CommandsOfBuild(ToQString(buildFolder), ToQString(builtFolder), files);
    if (!commands)
        return nullptr;
    // What runs that crashed left behind.
    LockedTemporaryFolder::RemoveAbandoned(kModulesFolderPrefix);
    try {
        return std::unique_ptr<TOperationWatch>(new TOperationWatch(std::make_unique<Watching>(
            QDir(ToQString(folder)).absolutePath(), files, std::move(*commands),
            ToQString(buildFolder) + "/operation-modules", WidgetOf(window), std::move(events))));
    } catch (const Exception& E) {
        // Without a folder for its modules the program still runs, with the
        // operations it was built with.
        PrintOnStandardError(ToQString(E.Message()) + "\n");
        return nullptr;
    }
}

TOperationWatch::TOperationWatch(std::unique_ptr<Watching> watching) : watching_(std::move(watching)) {}

TOperationWatch::~TOperationWatch() = default;

std::vector<String> TOperationWatch::BuildCommand(const String& fileName, const String& module,
                                                  TModuleBuild kind) const
{
    std::vector<String> command;
    for (const QString& word : watching_->BuildCommand(ToQString(fileName), ToQString(module), kind))
        command.push_back(FromQString(word));
    return command;
}

int TOperationWatch::BuildsStarted() const
{
    return watching_->BuildsStarted();
}

bool TOperationWatch::LoadWaiting() const
{
    return watching_->LoadWaiting();
}

bool TOperationWatch::Settled() const
{
    return watching_->Settled();
}

TOperationWatch::BuildLimitForTesting::BuildLimitForTesting(int seconds) : previous_(buildLimitSeconds)
{
    buildLimitSeconds = seconds;
}

TOperationWatch::BuildLimitForTesting::~BuildLimitForTesting()
{
    buildLimitSeconds = previous_;
}
