#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <utility>

// The modules built from operation files, kept in a folder between runs
// under a key of what made them: the file's content, the headers it
// includes, the command with its flags, and the compiler. A file built
// before, in this run or an earlier one, then loads without a build.
class ModuleCache {
public:
    explicit ModuleCache(const QString& folder);

    // The key of building `source` with `command` (the compiler first, the
    // words before the output and the source); empty when the source cannot
    // be read. The forced-in header's headers count by their content, as
    // listed in the dependency file beside its precompiled form.
    QString KeyOf(const QString& source, const QStringList& command);

    // The module kept under `key`, if the headers that its build read beyond
    // the forced-in ones are still as they were; empty otherwise.
    QString Find(const QString& key) const;
    // Keeps a copy of `module` under `key`, with the `headers` (absolute
    // paths) that its compile read beyond its source, each by its content as
    // the compile read it: none is kept where one of them was written after
    // `compiledFrom`, the time the compile started. Past kKeptModules, the
    // module longest unused goes.
    void Keep(const QString& key, const QString& module, const QStringList& headers,
              std::filesystem::file_time_type compiledFrom);
    // The headers kept with the module under `key`.
    QStringList HeadersOf(const QString& key) const;

    // At most so many modules are kept, at the start and as more are kept;
    // the longest unused, found or kept longest ago, go first.
    static constexpr int kKeptModules = 200;

private:
    QString PathOf(const QString& key, const char* ending) const;
    // A header's content hash, hashed again only once its stamp changes: the
    // forced-in header alone pulls in hundreds.
    QByteArray HeaderHash(const QString& header) const;
    // What tells one compiler from another: its file, and for a command that
    // builds for this machine's processor, what that processor is to it.
    QByteArray CompilerIdentity(const QStringList& command);
    void RemoveOldest() const;

    QString folder_;
    std::map<QStringList, QByteArray> identities_;
    // Each header's stamp when hashed, and its hash.
    mutable std::map<QString, std::pair<QByteArray, QByteArray>> headerHashes_;
};

// The files a compiler's dependency file (as -MD writes it) lists.
QStringList DependenciesListed(const QString& dependencyFile);
// The headers that the compile read beyond its source, as that file lists
// them, each as an absolute path: the file names them from `workingFolder`,
// where the compiler ran.
QStringList HeadersListed(const QString& dependencyFile, const QString& workingFolder);
