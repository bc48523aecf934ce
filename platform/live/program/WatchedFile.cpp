/*
 * Turns changes on disk of one operation file, and of the headers its module was built from, into
 * new versions to build or the withdrawal of its operation. Look compares a fresh stamp with the
 * kept one and goes to Saved or Gone. A version started by Saved calls back through the
 * VersionOwner methods, which pass its news to the program's events and the build box. BuiltFrom
 * closes the circle by changing which headers the next stamp covers.
 */
#include "WatchedFile.h"

#include "BuildBox.h"
#include <QtBridge.h>
#include <WhenIdle.h>

#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// The time as files are stamped with it.
std::int64_t NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

OperationFileNames NamesOf(const TOperationFile& file, const QString& folder)
{
    const QString name = ToQString(file.Name);
    return {name, ToQString(ShownFileName(FromQString(folder), file.Name)), ToQString(file.Function),
            ToQString(file.Declaration)};
}

} // namespace

// names_ has to stay declared before path_ and builds_, whose initialisers read it.
WatchedFile::WatchedFile(const TOperationFile& file, const QString& folder, const FileBuilds::Shared& builds,
                         BuildBox& box, const TOperationEvents& events, int buildLimitSeconds,
                         std::function<void()> pathsChanged)
    : names_(NamesOf(file, folder)), path_(folder + "/" + names_.name), box_(box), events_(events),
      buildLimitSeconds_(buildLimitSeconds), builds_(builds, names_, file.Symbol.str(), path_),
      pathsChanged_(std::move(pathsChanged))
{
}

WatchedFile::~WatchedFile() = default;

std::vector<FileVersion> WatchedFile::Stamp() const
{
    const FileVersion file = VersionOf(FromQString(path_));
    if (!file.Exists)
        return {};
    // The file stays at index 0 and headers_[i] at i + 1: Saved reads the front, and BuiltFrom
    // walks the headers from 1.
    std::vector<FileVersion> stamp{file};
    for (const QString& header : headers_)
        stamp.push_back(VersionOf(FromQString(header)));
    return stamp;
}

void WatchedFile::Look()
{
    std::vector<FileVersion> stamp = Stamp();
    // stamp_ starts empty, so a file absent at the first look is no change, and Gone is not
    // called.
    if (stamp == stamp_)
        return;
    stamp_ = std::move(stamp);
    if (stamp_.empty())
        Gone();
    else
        Saved();
}

void WatchedFile::Saved()
{
    // Comes before the check of the kind, so that a path that is no longer a file ends the older
    // builds too.
    if (!versions_.empty())
        versions_.back()->End();
    if (const String what = stamp_.front().Kind(); !what.IsEmpty()) {
        Say(names_.shown + " is " + ToQString(what) + ", not a file, so it is not built"
            + (HasOperationInForce() ? ", and the operation loaded before stays in force." : "."));
        return;
    }
    versions_.remove_if([](const std::unique_ptr<SavedVersion>& version) { return version->Over(); });
    // Taken before the builds start, so that a header written while they run has a later time.
    versionStartedNs_ = NowNs();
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
    // The step may run after this object is destroyed; the QPointer is then null and the event is
    // dropped.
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
    // As they are now: a change from here on is a new version. A header
    // written since the version's build began was not watched yet, and may
    // have been read before it changed: it counts as unseen, so that the
    // next look builds the file again.
    stamp_ = Stamp();
    bool writtenMeanwhile = false;
    for (std::size_t i = 1; i < stamp_.size(); ++i)
        if (std::max(stamp_[i].ModifiedNs, stamp_[i].ChangedNs) > versionStartedNs_) {
            // With a start at 100 and a header stamped 120, this empty entry differs from what
            // Stamp reads next, so Look goes on to Saved.
            stamp_[i] = {};
            writtenMeanwhile = true;
        }
    pathsChanged_();
    // Left for idle time, since Look may end the very version that is calling.
    if (writtenMeanwhile)
        RunWhenIdle([self = QPointer(this)] {
            if (self)
                self->Look();
        });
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
