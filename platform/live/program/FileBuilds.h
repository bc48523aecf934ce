#pragma once

#include "BuildCommands.h"
#include "ModuleBuild.h"
#include "SavedVersion.h"

#include <QString>
#include <QStringList>

#include <string>

class ModuleCache;
class OpenCvHeaders;

// The builds of a watched file's versions with the build folder's commands:
// its optimised module from the modules kept where this version was built
// before, or else its optimised build and the quick one beside it. Each
// module is then looked at for the function, and one that does not define
// it goes.
class FileBuilds : public VersionBuilds {
public:
    // What the builds of every file of a watch share.
    struct Shared {
        const BuildCommands& commands;
        ModuleCache& cache;
        OpenCvHeaders& openCv;
        // The watch's temporary folder, for the modules.
        QString modulesFolder;
        // Where the compiler runs: the operations folder's own folder.
        QString workingFolder;
        int limitSeconds;
    };

    // `path` is where the file is read; `symbol` is its function's name in
    // a module, with its type.
    FileBuilds(const Shared& shared, const OperationFileNames& names, std::string symbol, QString path);

    StartedBuilds Start(Ended ended) override;

private:
    class Running;

    std::unique_ptr<RunningBuild> Kept(const QString& key, const QString& module, Ended ended);
    std::unique_ptr<RunningBuild> Optimised(const QString& key, Ended ended);
    std::unique_ptr<RunningBuild> Quick(Ended ended);
    // A build of `kind` that `start` starts, once the header that the file
    // is compiled with is made.
    std::unique_ptr<RunningBuild> AfterItsHeader(TModuleBuild kind,
                                                 std::function<std::unique_ptr<QObject>(Running&)> start);
    std::unique_ptr<QObject> OptimisedBuild(Running& running, const QString& key, const Ended& ended);
    std::unique_ptr<QObject> QuickBuild(Running& running, const Ended& ended);
    // The key of the optimised module in the modules kept, for the file as
    // it reads now.
    QString CacheKey() const;
    bool HasQuickBuild() const;
    // Those of `headers` in the file's own folder or below it: a person's own.
    QStringList OwnHeaders(const QStringList& headers) const;
    // A module file of this run's own, never loaded before.
    QString NewModulePath();
    BuildEnd EndOf(const ModuleBuild::Result& result, const QString& module) const;
    BuildEnd LookedAt(const QString& module, double seconds) const;
    QString FailureLines(const CompilerOutput& output) const;
    QStringList FlagsOf(TModuleBuild kind) const;


    Shared shared_;
    OperationFileNames names_;
    std::string symbol_;
    QString path_;
    // What the version being built is compiled with.
    BuildCommands::Headers headers_ = BuildCommands::Headers::Ours;
    int modulesMade_ = 0;
};
