/*
 * Keeps a precompiled OpenCV header for each kind of build and calls back those who wait for it.
 * WhenMade answers through the event loop when IsCurrent finds the files on disk still good or an
 * earlier try failed; otherwise it queues the caller and, unless a build is under way, has Make
 * start one. Made then puts the new files in place or removes them, records the outcome and
 * answers the queue. Both kinds go the same way, each with its own build, failure mark and queue.
 */
#include "OpenCvHeaders.h"

#include "ModuleCache.h"
#include <QtBridge.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

#include <stdio.h>

#include <unistd.h>

namespace {

QString KindText(TModuleBuild kind)
{
    return kind == TModuleBuild::Quick ? "quick" : "optimised";
}

// The command that made the precompiled header at `header`, kept beside it.
QString CommandFile(const QString& header)
{
    return header + ".gch.command";
}

QByteArray CommandText(const QStringList& command)
{
    return command.join('\n').toUtf8();
}

// `from` in the place of `to`, at once for every reader.
void Replace(const QString& from, const QString& to)
{
    ::rename(FromQString(from).c_str(), FromQString(to).c_str());
}

bool WriteWhole(const QString& path, const QByteArray& content)
{
    // QSaveFile writes to a temporary file that commit renames over `path`, so a short or failed
    // write leaves the earlier content as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

// `commands` is kept by reference, so it must outlive this object.
OpenCvHeaders::OpenCvHeaders(const BuildCommands& commands, int limitSeconds)
    : commands_(commands), limitSeconds_(limitSeconds)
{
}

std::unique_ptr<QObject> OpenCvHeaders::WhenMade(TModuleBuild kind, std::function<void()> ready)
{
    auto wait = std::make_unique<QObject>();
    Kind& each = Of(kind);
    // Looked at again for each build, since a header it read may have
    // changed meanwhile; one that could not be made is not tried again.
    if (!each.build && (each.failed || IsCurrent(kind))) {
        // Posted rather than called, so that `ready` runs only after the caller has been given the
        // wait.
        QTimer::singleShot(0, wait.get(), std::move(ready));
        return wait;
    }
    // Queued before Make, which may fail at once and answer the queue through Made.
    each.waiting.emplace_back(wait.get(), std::move(ready));
    if (!each.build)
        Make(kind);
    return wait;
}

bool OpenCvHeaders::IsCurrent(TModuleBuild kind) const
{
    const QString header = commands_.OpenCvHeader(kind);
    const QFileInfo made(header + ".gch");
    QFile command(CommandFile(header));
    QFile text(header);
    if (!made.exists() || !command.open(QIODevice::ReadOnly) || !text.open(QIODevice::ReadOnly))
        return false;
    // Compared under the final names, as Made records them, since the names Make builds under
    // change with the process.
    if (command.readAll() != CommandText(commands_.PrecompileCommand(kind, header + ".gch", header + ".gch.d"))
        || text.readAll() != commands_.OpenCvHeaderText().toUtf8())
        return false;
    const QStringList read = DependenciesListed(header + ".gch.d");
    if (read.isEmpty())
        return false;
    // A header saved at 12:05 makes a result of 12:00 stale, as does one that is gone; equal times
    // still pass.
    for (const QString& each : read)
        if (!QFileInfo::exists(each) || QFileInfo(each).lastModified() > made.lastModified())
            return false;
    return true;
}

void OpenCvHeaders::Make(TModuleBuild kind)
{
    const QString header = commands_.OpenCvHeader(kind);
    // Each run's own names until made, so that two programs making it at once
    // each leave a whole one.
    const QString ownEnding = "." + QString::number(::getpid());
    // With process id 4242 this ends in ".gch.4242", which Made renames to ".gch" after a
    // successful build.
    const QString output = header + ".gch" + ownEnding;
    const QString dependencies = header + ".gch.d" + ownEnding;
    const QStringList command = commands_.PrecompileCommand(kind, output, dependencies);
    if (command.isEmpty() || !QDir().mkpath(QFileInfo(header).path())
        || !WriteWhole(header, commands_.OpenCvHeaderText().toUtf8())) {
        std::fprintf(stderr, "OpenCV's headers cannot be precompiled for the %s build in %s.\n",
                     KindText(kind).toLocal8Bit().constData(), QFileInfo(header).path().toLocal8Bit().constData());
        // Goes through Made like a finished build, so that the queued callers are answered and the
        // kind is marked failed.
        Made(kind, {ModuleBuild::Outcome::CannotStart, {}, CompilerOutput(header), 0}, output, dependencies);
        return;
    }
    std::fprintf(stderr, "OpenCV's headers: precompiling them for the %s build, once...\n",
                 KindText(kind).toLocal8Bit().constData());
    Of(kind).build = std::make_unique<ModuleBuild>(
        command, QFileInfo(header).path(), header, limitSeconds_ * 1000, ModuleBuild::Output::CopiedToStandardError,
        [this, kind, output, dependencies](const ModuleBuild::Result& result) {
            Made(kind, result, output, dependencies);
        });
}

void OpenCvHeaders::Made(TModuleBuild kind, const ModuleBuild::Result& result, const QString& output,
                         const QString& dependencies)
{
    const QString header = commands_.OpenCvHeader(kind);
    const QString kindText = KindText(kind);
    if (result.outcome == ModuleBuild::Outcome::Built) {
        const QString made = header + ".gch";
        WriteWhole(CommandFile(header), CommandText(commands_.PrecompileCommand(kind, made, made + ".d")));
        // The precompiled header is moved last: on a first build IsCurrent finds none until the
        // steps for its command and dependency list are over.
        Replace(dependencies, made + ".d");
        Replace(output, made);
        std::fprintf(stderr, "OpenCV's headers: precompiled for the %s build in %.1f s.\n",
                     kindText.toLocal8Bit().constData(), result.seconds);
    } else {
        QFile::remove(output);
        QFile::remove(dependencies);
        if (result.outcome != ModuleBuild::Outcome::CannotStart)
            std::fprintf(stderr, "OpenCV's headers could not be precompiled for the %s build: its files with OpenCV "
                                 "are built from their text, more slowly.\n",
                         kindText.toLocal8Bit().constData());
    }
    Kind& each = Of(kind);
    // A failure lasts as long as this object: WhenMade then answers without another try.
    each.failed = result.outcome != ModuleBuild::Outcome::Built;
    // Taken out first: a wait may end others as it is answered.
    const auto waiting = std::move(each.waiting);
    // A moved-from vector has no promised content, so it is emptied outright.
    each.waiting.clear();
    for (const auto& [wait, ready] : waiting)
        if (wait)
            QTimer::singleShot(0, wait.data(), ready);
    // Its object goes once its report has returned.
    if (each.build)
        each.build.release()->deleteLater();
}
