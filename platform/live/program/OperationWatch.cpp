#include "OperationWatch.h"

#include "BuildBox.h"
#include "BuildCommands.h"
#include "FileBuilds.h"
#include "ModuleCache.h"
#include "OpenCvHeaders.h"
#include "WatchedFile.h"
#include <Exception.h>
#include <LockedTemporaryFolder.h>
#include <QtBridge.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cstdio>
#include <list>
#include <optional>
#include <utility>

namespace {

constexpr const char* kModulesFolderPrefix = "piaskownica-modules-";

} // namespace

// Follows the paths of the files, whatever they lead to, and makes a new
// version of a file at each change.
class TOperationWatch::Watching : public QObject {
public:
    Watching(const QString& folder, const std::vector<TOperationFile>& files, BuildCommands commands,
             const QString& cacheFolder, QWidget* window, TOperationEvents events, TWatchSettings settings)
        : folder_(folder), parent_(QFileInfo(folder).absolutePath()), events_(std::move(events)),
          commands_(std::move(commands)), cache_(cacheFolder), openCv_(commands_, settings.BuildLimitSeconds),
          box_(window)
    {
        const FileBuilds::Shared builds{commands_, cache_, openCv_, ToQString(modules_.Path()), parent_,
                                        settings.BuildLimitSeconds};
        for (const TOperationFile& each : files)
            files_.emplace_back(each, folder_, builds, box_, events_, settings.BuildLimitSeconds,
                                [this] { WatchPaths(); });
        // The folder's own folder tells of the folder made again; each path
        // is watched anew after every event, so that the watch follows the
        // path to whatever file it now names.
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { LookAtFiles(); });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { LookAtFiles(); });
        // The program's operations may be older than their files: each one
        // there is built at once, or taken as kept.
        LookAtFiles();
    }

private:
    void WatchPaths()
    {
        const QStringList watched = watcher_.files() + watcher_.directories();
        if (!watched.isEmpty())
            watcher_.removePaths(watched);
        QStringList paths{parent_};
        if (QFileInfo(folder_).isDir())
            paths << folder_;
        for (const WatchedFile& file : files_)
            for (const QString& path : QStringList{file.Path()} + file.Headers())
                if (QFileInfo::exists(path))
                    paths << path;
        watcher_.addPaths(paths);
    }

    void LookAtFiles()
    {
        // Watched anew first, so that a change meanwhile shows in the stamps.
        WatchPaths();
        for (WatchedFile& file : files_)
            file.Look();
    }

    QString folder_;
    // The folder's own folder, watched for the folder made again.
    QString parent_;
    TOperationEvents events_;
    BuildCommands commands_;
    ModuleCache cache_;
    OpenCvHeaders openCv_;
    BuildBox box_;
    // Before the files, whose builds write into it and end first.
    LockedTemporaryFolder modules_{kModulesFolderPrefix};
    std::list<WatchedFile> files_;
    QFileSystemWatcher watcher_;
};

std::unique_ptr<TOperationWatch> TOperationWatch::Start(const String& folder, const std::vector<TOperationFile>& files,
                                                        const String& buildFolder, const String& builtFolder,
                                                        TWinControl& window, TOperationEvents events,
                                                        TWatchSettings settings)
{
    if (!QFileInfo(ToQString(folder)).isDir())
        return nullptr;
    std::optional<BuildCommands> commands = BuildCommands::Read(ToQString(buildFolder), ToQString(builtFolder), files);
    if (!commands)
        return nullptr;
    // What runs that crashed left behind.
    LockedTemporaryFolder::RemoveAbandoned(kModulesFolderPrefix);
    try {
        return std::unique_ptr<TOperationWatch>(new TOperationWatch(std::make_unique<Watching>(
            QDir(ToQString(folder)).absolutePath(), files, std::move(*commands),
            ToQString(buildFolder) + "/operation-modules", WidgetOf(window), std::move(events), settings)));
    } catch (const Exception& E) {
        // Without a folder for its modules the program still runs, with the
        // operations it was built with.
        std::fprintf(stderr, "%s\n", E.Message().c_str());
        return nullptr;
    }
}

String ShownFileName(const String& folder, const String& fileName)
{
    return FromQString(QFileInfo(QDir(ToQString(folder)).absolutePath()).fileName()) + "/" + fileName;
}

TOperationWatch::TOperationWatch(std::unique_ptr<Watching> watching) : watching_(std::move(watching)) {}

TOperationWatch::~TOperationWatch() = default;
