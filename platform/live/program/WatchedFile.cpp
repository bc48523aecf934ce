#include "WatchedFile.h"

#include "BuildBox.h"
#include "ModuleCache.h"
#include <QtBridge.h>
#include <WhenIdle.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <utility>

#include <sys/stat.h>

namespace {

// What stands at `path` where a file to build should: "a named pipe"; empty
// for a file, or for nothing at all. Told without opening it: a named pipe
// opened would wait for a writer.
QString WhatStandsAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (S_ISFIFO(status.st_mode))
        return "a named pipe";
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a device";
}

OperationFileNames NamesOf(const TOperationFile& file, const QString& folder)
{
    const QString name = ToQString(file.Name);
    return {name, QFileInfo(folder).fileName() + "/" + name, ToQString(file.Function), ToQString(file.Declaration)};
}

} // namespace

WatchedFile::WatchedFile(const TOperationFile& file, const QString& folder, const FileBuilds::Shared& builds,
                         BuildBox& box, const TOperationEvents& events, int buildLimitSeconds,
                         std::function<void()> pathsChanged)
    : names_(NamesOf(file, folder)), path_(folder + "/" + names_.name), box_(box), events_(events),
      buildLimitSeconds_(buildLimitSeconds), builds_(builds, names_, file.Symbol.str(), path_),
      pathsChanged_(std::move(pathsChanged))
{
}

WatchedFile::~WatchedFile() = default;

QByteArray WatchedFile::Stamp() const
{
    QByteArray stamp = FileStamp(path_);
    if (stamp.isEmpty())
        return stamp;
    for (const QString& header : headers_)
        stamp += '\n' + FileStamp(header);
    return stamp;
}

void WatchedFile::Look()
{
    const QByteArray stamp = Stamp();
    if (stamp == stamp_)
        return;
    stamp_ = stamp;
    if (stamp.isEmpty())
        Gone();
    else
        Saved();
}

void WatchedFile::Saved()
{
    if (!versions_.empty())
        versions_.back()->End();
    if (const QString what = WhatStandsAt(path_); !what.isEmpty()) {
        Say(names_.shown + " is " + what + ", not a file, so it is not built"
            + (HasOperationInForce() ? ", and the operation loaded before stays in force." : "."));
        return;
    }
    versions_.remove_if([](const std::unique_ptr<SavedVersion>& version) { return version->Over(); });
    VersionOwner& owner = *this;
    versions_.push_back(std::make_unique<SavedVersion>(names_, buildLimitSeconds_, owner, builds_));
}

void WatchedFile::Gone()
{
    if (!versions_.empty())
        versions_.back()->End();
    Removed();
}

void WatchedFile::WhenIdle(std::function<void()> step)
{
    RunWhenIdle(std::move(step));
}

void WatchedFile::Built()
{
    if (events_.OnBuilt)
        events_.OnBuilt(FromQString(names_.name));
}

void WatchedFile::HandOver(const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded)
{
    events_.OnHandover(handover, std::move(loaded));
}

// The button has no operation from the file.
void WatchedFile::Removed()
{
    box_.Say(names_.name, {});
    inForce_.reset();
    RunWhenIdle([self = QPointer(this)] {
        if (self)
            self->events_.OnRemoved(FromQString(self->names_.name));
    });
}

void WatchedFile::BuiltFrom(const QStringList& headers)
{
    if (headers == headers_)
        return;
    headers_ = headers;
    // As they are now: a change from here on is a new version.
    stamp_ = Stamp();
    pathsChanged_();
}

void WatchedFile::InForce(ModuleFile module)
{
    inForce_.emplace(std::move(module));
}

bool WatchedFile::HasOperationInForce() const
{
    return inForce_.has_value();
}

void WatchedFile::Say(const QString& text)
{
    box_.Say(names_.name, text);
}

void WatchedFile::Tell(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
