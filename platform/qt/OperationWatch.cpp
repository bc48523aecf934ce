#include "OperationWatch.h"

#include "Exception.h"
#include "QtBridge.h"
#include "WhenIdle.h"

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
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <list>
#include <map>
#include <utility>

#include <sys/stat.h>

namespace {

using Commands = std::map<QString, QStringList>;

// Between the window's frame and the build box under it.
constexpr int kBoxGap = 8;

// The build's command for each file of `builtFolder` named in `fileNames`,
// without its output and its source, the compiler first; none when one of
// them has no command or its compiler cannot be run.
std::optional<Commands> CommandsOfBuild(const QString& buildFolder, const QString& builtFolder,
                                        const std::vector<String>& fileNames)
{
    QFile file(buildFolder + "/compile_commands.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    Commands commands;
    for (const String& name : fileNames) {
        const QString source = builtFolder + "/" + ToQString(name);
        for (const QJsonValue& entry : entries) {
            if (entry["file"].toString() != source)
                continue;
            const QStringList words = QProcess::splitCommand(entry["command"].toString());
            QStringList command;
            // The object file, its source and its dependency file are the
            // build's own; everything else is kept as it is.
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (words[i] == "-o" || words[i] == "-c" || words[i] == "-MT" || words[i] == "-MF")
                    ++i;
                else if (words[i] != "-MD")
                    command << words[i];
            }
            if (!command.isEmpty() && QFileInfo(command.first()).isExecutable())
                commands[ToQString(name)] = command;
        }
        if (!commands.contains(ToQString(name)))
            return std::nullopt;
    }
    return commands;
}

// What tells one saved version of a file from another; empty when it is gone.
QString Stamp(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QString("%1 %2 %3.%4")
        .arg(status.st_ino)
        .arg(status.st_size)
        .arg(status.st_mtim.tv_sec)
        .arg(status.st_mtim.tv_nsec);
}

// The build box's text for a file that did not compile: the first error, and
// where in the file it comes from when the error itself lies in a header.
QString FailureText(const QString& shown, const QString& output)
{
    const QStringList lines = output.split('\n');
    QString error;
    for (const QString& line : lines)
        if (line.contains("error:")) {
            error = line;
            break;
        }
    if (error.isEmpty())
        error = "The compiler stopped without naming an error.";
    QString place;
    const QString ownLine = shown + ":";
    if (!error.startsWith(ownLine))
        for (const QString& line : lines)
            if (line.startsWith(ownLine) && line.size() > ownLine.size() && line[ownLine.size()].isDigit()) {
                place = line.simplified() + "\n";
                break;
            }
    return shown + " does not compile, and the operation loaded before stays in force:\n\n" + place + error
           + "\n\nThe compiler's whole output is on standard error.";
}

void PrintOnStandardError(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

class TOperationWatch::Watching : public QObject {
public:
    Watching(const QString& folder, Commands commands, QWidget* window, TOperationEvents events)
        : folder_(folder), window_(window), events_(std::move(events))
    {
        const QString folderName = QFileInfo(folder).fileName();
        for (auto& [name, command] : commands) {
            File& file = files_.emplace_back();
            file.name = name;
            file.shown = folderName + "/" + name;
            file.command = command;
            file.settle.setSingleShot(true);
            file.settle.setInterval(kSettleMs);
            connect(&file.settle, &QTimer::timeout, this, [this, &file] { Build(file); });
        }
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { LookAtFiles(); });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { LookAtFiles(); });
        watcher_.addPath(folder_);
        // The program's operations may be older than their files: each one
        // there is builds at once.
        for (File& file : files_) {
            file.stamp = Stamp(PathOf(file));
            if (!file.stamp.isEmpty())
                Build(file);
        }
        WatchFiles();
    }

    ~Watching() override
    {
        for (File& file : files_)
            StopBuild(file);
        delete box_;
    }

    QStringList BuildCommand(const QString& name, const QString& module) const
    {
        for (const File& file : files_)
            if (file.name == name)
                return file.command + QStringList{"-shared", "-Wl,-Bsymbolic", "-o", module, file.shown};
        return {};
    }

private:
    struct File {
        QString name;
        // As the user sees it, and as the compiler names it: "operations/Button4.cpp".
        QString shown;
        QStringList command;
        QTimer settle;
        std::unique_ptr<QProcess> build;
        // Counts the builds started, so that an older one's module is passed over.
        int generation = 0;
        QString stamp;
        // The build box's text while the file's last build failed.
        QString failure;
        int failedAt = 0;
    };

    QString PathOf(const File& file) const { return folder_ + "/" + file.name; }

    // Editors save by writing a new file over the old name, which ends the
    // old file's watch: the folder tells of that, and the files are watched anew.
    void WatchFiles()
    {
        for (const File& file : files_)
            if (!file.stamp.isEmpty() && !watcher_.files().contains(PathOf(file)))
                watcher_.addPath(PathOf(file));
    }

    void LookAtFiles()
    {
        for (File& file : files_) {
            const QString stamp = Stamp(PathOf(file));
            if (stamp == file.stamp)
                continue;
            file.stamp = stamp;
            if (stamp.isEmpty())
                Remove(file);
            else
                file.settle.start();
        }
        WatchFiles();
    }

    void Remove(File& file)
    {
        file.settle.stop();
        StopBuild(file);
        ++file.generation;
        SetFailure(file, {});
        RunWhenIdle([self = QPointer(this), name = file.name] {
            if (self)
                self->events_.OnRemoved(FromQString(name));
        });
    }

    void StopBuild(File& file)
    {
        if (!file.build)
            return;
        file.build->disconnect();
        file.build->kill();
        file.build->waitForFinished();
        file.build.reset();
    }

    void Build(File& file)
    {
        StopBuild(file);
        const int generation = ++file.generation;
        const QString module = modules_.filePath(QFileInfo(file.name).completeBaseName() + "-"
                                                 + QString::number(++modulesBuilt_) + ".so");
        const QStringList command = BuildCommand(file.name, module);
        file.build = std::make_unique<QProcess>();
        file.build->setWorkingDirectory(QFileInfo(folder_).absolutePath());
        file.build->setProcessChannelMode(QProcess::MergedChannels);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        connect(file.build.get(), &QProcess::finished, this,
                [this, &file, generation, module, clock](int exitCode, QProcess::ExitStatus status) {
                    Built(file, generation, module, clock->elapsed() / 1000.0,
                          status == QProcess::NormalExit && exitCode == 0);
                });
        connect(file.build.get(), &QProcess::errorOccurred, this, [this, &file](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                SetFailure(file, file.shown + " cannot be built: " + file.build->errorString());
        });
        file.build->start(command.first(), command.mid(1));
    }

    void Built(File& file, int generation, const QString& module, double buildSeconds, bool succeeded)
    {
        const QByteArray output = file.build->readAll();
        file.build.release()->deleteLater();
        PrintOnStandardError(output);
        if (!succeeded) {
            SetFailure(file, FailureText(file.shown, QString::fromLocal8Bit(output)));
            return;
        }
        SetFailure(file, {});
        if (events_.OnBuilt)
            events_.OnBuilt(FromQString(file.name));
        RunWhenIdle([self = QPointer(this), &file, generation, module, buildSeconds] {
            // A loaded module stays for its line tables and the runner's next start.
            if (!self || generation != file.generation || !self->Load(file, module, buildSeconds))
                QFile::remove(module);
        });
    }

    // Whether the module was taken.
    bool Load(File& file, const QString& module, double buildSeconds)
    {
        QElapsedTimer clock;
        clock.start();
        try {
            events_.OnLoad(FromQString(file.name), FromQString(module));
        } catch (const EAbort&) {
            return false;
        } catch (const Exception& E) {
            SetFailure(file, ToQString(E.Message()));
            return false;
        }
        QString split = QString("%1: build %2 s, load %3 s").arg(file.shown).arg(buildSeconds, 0, 'f', 3)
                            .arg(clock.elapsed() / 1000.0, 0, 'f', 3);
        const auto printSplit = [&split] { PrintOnStandardError((split + "\n").toLocal8Bit()); };
        std::optional<TOperationRunTimes> times;
        try {
            times = events_.OnLoaded(FromQString(file.name));
        } catch (...) {
            printSplit();
            throw;
        }
        if (times)
            split += QString(", run %1 s, paint %2 s").arg(times->RunSeconds, 0, 'f', 3).arg(times->PaintSeconds, 0, 'f', 3);
        printSplit();
        return true;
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
        if (box_->isVisible())
            return;
        // Under the window, so that both pictures stay in sight.
        box_->adjustSize();
        const QRect frame = window_->frameGeometry();
        box_->move(frame.left(), frame.bottom() + kBoxGap);
        KeepOnScreen(*box_, box_->size());
        box_->show();
    }

    QString folder_;
    QWidget* window_;
    TOperationEvents events_;
    std::list<File> files_;
    QFileSystemWatcher watcher_;
    QTemporaryDir modules_{QDir::tempPath() + "/piaskownica-modules-XXXXXX"};
    int modulesBuilt_ = 0;
    int failures_ = 0;
    // Its window's child, which may go first.
    QPointer<QMessageBox> box_;
};

std::unique_ptr<TOperationWatch> TOperationWatch::Start(const String& folder, const std::vector<String>& fileNames,
                                                        const String& buildFolder, const String& builtFolder,
                                                        TWinControl& window, TOperationEvents events)
{
    if (!QFileInfo(ToQString(folder)).isDir())
        return nullptr;
    std::optional<Commands> commands = CommandsOfBuild(ToQString(buildFolder), ToQString(builtFolder), fileNames);
    if (!commands)
        return nullptr;
    return std::unique_ptr<TOperationWatch>(new TOperationWatch(std::make_unique<Watching>(
        QDir(ToQString(folder)).absolutePath(), std::move(*commands), WidgetOf(window), std::move(events))));
}

TOperationWatch::TOperationWatch(std::unique_ptr<Watching> watching) : watching_(std::move(watching)) {}

TOperationWatch::~TOperationWatch() = default;

std::vector<String> TOperationWatch::BuildCommand(const String& fileName, const String& module) const
{
    std::vector<String> command;
    for (const QString& word : watching_->BuildCommand(ToQString(fileName), ToQString(module)))
        command.push_back(FromQString(word));
    return command;
}
