#pragma once

#include "FileBuilds.h"
#include "ModuleFile.h"
#include "SavedVersion.h"
#include <OperationWatch.h>
#include <PosixFile.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class BuildBox;

// One operation file of a watch: a version of it for each save, and the
// module of it that the program has in force. The versions' events go to
// the program, and their failures to the watch's build box.
class WatchedFile : public QObject, private VersionOwner {
public:
    // `file` in `folder`, whose builds share `builds` with the other files
    // of the watch.
    // `pathsChanged` is called when the paths to watch for it change.
    WatchedFile(const TOperationFile& file, const QString& folder, const FileBuilds::Shared& builds, BuildBox& box,
                const TOperationEvents& events, int buildLimitSeconds, std::function<void()> pathsChanged);
    ~WatchedFile() override;

    // Where it is read.
    const QString& Path() const { return path_; }
    // The headers of the person's own that its last module was built from.
    const QStringList& Headers() const { return headers_; }
    // Reads its stamp and its headers' again: a change is a new version, or
    // the file gone.
    void Look();

private:
    void Saved();
    void Gone();

    void WhenIdle(std::function<void()> step) override;
    void Built() override;
    void HandOver(const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded) override;
    void Removed() override;
    void BuiltFrom(const QStringList& headers) override;
    // The file's version and its headers' together; empty when the file is gone.
    std::vector<FileVersion> Stamp() const;
    void InForce(ModuleFile module) override;
    bool HasOperationInForce() const override;
    void Say(const QString& text) override;
    void Tell(const QString& text) override;

    OperationFileNames names_;
    QString path_;
    BuildBox& box_;
    const TOperationEvents& events_;
    int buildLimitSeconds_;
    FileBuilds builds_;
    std::function<void()> pathsChanged_;
    QStringList headers_;
    std::vector<FileVersion> stamp_;
    // When the latest version's builds began, as files are stamped.
    std::int64_t versionStartedNs_ = 0;
    std::optional<ModuleFile> inForce_;
    // The latest last; an ended one stays while a load of it is under way.
    std::list<std::unique_ptr<SavedVersion>> versions_;
};
