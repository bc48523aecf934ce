/*
 * Splits what a module depends on into two parts. What is known before a compile (source, command
 * words, compiler, forced-in header) is hashed into a key by KeyOf. The headers learned only from
 * the compile are written by Keep into a ".deps" list beside the ".so", and Find hashes them again
 * before it returns the module. Both parts go through HeaderHash, whose map spares reading a
 * header again while its stamp stays the same. A module's modification time serves as its time of
 * last use: Find renews it and RemoveOldest sorts by it.
 */
#include "ModuleCache.h"

#include <Exception.h>
#include <PosixFile.h>
#include <QtBridge.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <utime.h>

namespace {

// The content's hash, read in pieces; empty when the file cannot be read.
QByteArray ContentHash(const QString& path)
{
    // Opened so that a named pipe in a file's place never waits for a writer.
    PosixFile opened;
    try {
        opened = OpenForReading(FromQString(path));
    } catch (const Exception&) {
        return {};
    }
    QFile file;
    // The descriptor still belongs to `opened`, so QFile must not close it.
    if (!file.open(opened.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// Whether any of `files` was written after `since`: its content then may not
// be what the compile read.
bool WrittenSince(const QStringList& files, std::filesystem::file_time_type since)
{
    std::error_code error;
    return std::any_of(files.begin(), files.end(), [&](const QString& file) {
        // The comparison is strict, and a file whose time cannot be read gives the smallest time,
        // so it does not count as written.
        return std::filesystem::last_write_time(FromQString(file).str(), error) > since;
    });
}

// The header forced in before the source's first line (-include), if any.
QString ForcedHeader(const QStringList& command)
{
    const qsizetype at = command.indexOf("-include");
    return at >= 0 && at + 1 < command.size() ? command[at + 1] : QString();
}

// What tells one version of the file at `path` from another, as bytes for a
// key: empty when the path leads nowhere.
QByteArray FileStamp(const QString& path)
{
    const FileVersion version = VersionOf(FromQString(path));
    if (!version.Exists)
        return {};
    return QString("%1 %2 %3 %4 %5")
        .arg(version.Device)
        .arg(version.Inode)
        .arg(version.Size)
        .arg(version.ModifiedNs)
        .arg(version.ChangedNs)
        .toLatin1();
}

} // namespace

QStringList DependenciesListed(const QString& dependencyFile)
{
    QFile file(dependencyFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // The rule may run over several lines, each ended by a backslash. "m.o: a.cpp \" followed by "
    // a.h" becomes one line, and the words up to the one ending in a colon are skipped, which
    // leaves a.cpp and a.h.
    text.replace("\\\n", " ");
    QStringList files;
    bool target = true;
    for (const QByteArray& word : text.simplified().split(' ')) {
        if (target) {
            target = !word.endsWith(':');
            continue;
        }
        if (!word.isEmpty())
            files << ToQString(word.toStdString());
    }
    return files;
}

QStringList HeadersListed(const QString& dependencyFile, const QString& workingFolder)
{
    QStringList headers;
    const QStringList listed = DependenciesListed(dependencyFile);
    // The source itself comes first.
    for (qsizetype i = 1; i < listed.size(); ++i)
        headers << QDir::cleanPath(QDir(workingFolder).absoluteFilePath(listed[i]));
    // A path that is already absolute stays so; with "/w" as the folder, "ops/../a.h" becomes
    // "/w/a.h".
    return headers;
}

ModuleCache::ModuleCache(const QString& folder) : folder_(folder)
{
    QDir().mkpath(folder_);
    RemoveOldest();
}

// `command` needs at least one word, as its first is taken for the compiler. An empty source still
// has a hash, so only an unreadable one gives an empty key.
QString ModuleCache::KeyOf(const QString& source, const QStringList& command)
{
    const QByteArray content = ContentHash(source);
    if (content.isEmpty())
        return {};
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(content);
    // The zero byte ends each word, so that "ab" "c" and "a" "bc" give different keys.
    for (const QString& word : command)
        key.addData(word.toUtf8() + '\0');
    key.addData(CompilerIdentity(command));
    const QString forced = ForcedHeader(command);
    if (!forced.isEmpty()) {
        // The precompiled form is what the compiler reads of them.
        key.addData(FileStamp(forced + ".gch"));
        for (const QString& header : DependenciesListed(forced + ".gch.d"))
            key.addData(header.toUtf8() + '\0' + HeaderHash(header));
    }
    return key.result().toHex();
}

QString ModuleCache::Find(const QString& key) const
{
    const QString module = PathOf(key, ".so");
    QFile dependencies(PathOf(key, ".deps"));
    if (!QFileInfo::exists(module) || !dependencies.open(QIODevice::ReadOnly))
        return {};
    // Each line is a hash, one space and the path, as Keep writes it. The split is at the first
    // space, so a path with spaces stays whole. One header that differs rejects the module.
    while (!dependencies.atEnd()) {
        const QByteArray line = dependencies.readLine().chopped(1);
        const qsizetype space = line.indexOf(' ');
        if (space < 0 || HeaderHash(ToQString(line.mid(space + 1).toStdString())) != line.left(space))
            return {};
    }
    // Kept the longer for its use.
    ::utime(FromQString(module).c_str(), nullptr);
    return module;
}

void ModuleCache::Keep(const QString& key, const QString& module, const QStringList& headers,
                       std::filesystem::file_time_type compiledFrom)
{
    if (WrittenSince(headers, compiledFrom))
        return;
    QByteArray listed;
    for (const QString& header : headers)
        listed += HeaderHash(header) + ' ' + FromQString(header).c_str() + '\n';
    QSaveFile list(PathOf(key, ".deps"));
    QFile built(module);
    QSaveFile kept(PathOf(key, ".so"));
    // A QSaveFile replaces its target only on commit, so returning here leaves whatever was kept
    // under the key as it was.
    if (!list.open(QIODevice::WriteOnly) || !built.open(QIODevice::ReadOnly) || !kept.open(QIODevice::WriteOnly))
        return;
    list.write(listed);
    kept.write(built.readAll());
    // The module before its list, so that a list never names a missing module.
    if (kept.commit() && list.commit())
        RemoveOldest();
}

// Gives the paths as recorded, without checking that the headers are unchanged; that is Find's
// part.
QStringList ModuleCache::HeadersOf(const QString& key) const
{
    QFile dependencies(PathOf(key, ".deps"));
    if (!dependencies.open(QIODevice::ReadOnly))
        return {};
    QStringList headers;
    while (!dependencies.atEnd()) {
        const QByteArray line = dependencies.readLine().chopped(1);
        const qsizetype space = line.indexOf(' ');
        if (space >= 0)
            headers << ToQString(line.mid(space + 1).toStdString());
    }
    return headers;
}

QByteArray ModuleCache::HeaderHash(const QString& header) const
{
    // The stamp is taken before the content is read: a write between the two leaves an old stamp
    // beside the hash, and the next call hashes again. An empty stamp never counts as a match.
    const QByteArray stamp = FileStamp(header);
    auto& [hashedAt, hash] = headerHashes_[header];
    if (stamp.isEmpty() || stamp != hashedAt) {
        hash = ContentHash(header);
        hashedAt = stamp;
    }
    return hash;
}

QString ModuleCache::PathOf(const QString& key, const char* ending) const
{
    return folder_ + "/" + key + ending;
}

QByteArray ModuleCache::CompilerIdentity(const QStringList& command)
{
    // Worked out once for each distinct command, then reused for the life of this object.
    auto [known, added] = identities_.try_emplace(command);
    if (!added)
        return known->second;
    QByteArray identity = FileStamp(command.first());
    if (command.contains("-march=native")) {
        QProcess compiler;
        // "native" reads the same on every machine, so the options the compiler resolves it to go
        // into the identity. This blocks until the compiler answers or Qt's default wait runs out.
        compiler.start(command.first(), {"-march=native", "-Q", "--help=target"});
        compiler.waitForFinished();
        identity += compiler.readAllStandardOutput();
    }
    known->second = identity;
    return identity;
}

void ModuleCache::RemoveOldest() const
{
    // By their times to the nanosecond: uses within a millisecond of each
    // other still come in order.
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> modules;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FromQString(folder_).str(), error))
        if (entry.path().extension() == ".so" && entry.is_regular_file(error))
            modules.emplace_back(entry.last_write_time(error), entry.path());
    if (modules.size() <= static_cast<std::size_t>(kKeptModules))
        return;
    // Newest first, so with 203 modules those at 200, 201 and 202 go, each with its list.
    std::sort(modules.begin(), modules.end(), std::greater<>());
    for (std::size_t i = kKeptModules; i < modules.size(); ++i) {
        std::filesystem::remove(modules[i].second, error);
        std::filesystem::remove(std::filesystem::path(modules[i].second).replace_extension(".deps"), error);
    }
}
