#pragma once

#include "BuildCommands.h"
#include "ModuleBuild.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The header that operation files with OpenCV are compiled with, precompiled
// for each kind of build when a file first needs it (some 90 MB each) and
// kept in the build folder for later runs: made again only when the command
// or a header it read has changed since.
class OpenCvHeaders {
public:
    OpenCvHeaders(const BuildCommands& commands, int limitSeconds);

    // Calls `ready` from the event loop once the header of `kind` is made,
    // or has failed to be made, which the terminal tells (a build then reads
    // the header's text, only more slowly); not once the wait returned has
    // gone.
    std::unique_ptr<QObject> WhenMade(TModuleBuild kind, std::function<void()> ready);

private:
    struct Kind {
        bool failed = false;
        std::unique_ptr<ModuleBuild> build;
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    };

    Kind& Of(TModuleBuild kind) { return kinds_[kind == TModuleBuild::Quick ? 1 : 0]; }
    // Whether the precompiled header of `kind` was made by the command it
    // would be made by now, after every header that it read was written.
    bool IsCurrent(TModuleBuild kind) const;
    void Make(TModuleBuild kind);
    void Made(TModuleBuild kind, const ModuleBuild::Result& result, const QString& output,
              const QString& dependencies);

    const BuildCommands& commands_;
    int limitSeconds_;
    Kind kinds_[2];
};
