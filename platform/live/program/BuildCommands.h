#pragma once

#include <OperationWatch.h>

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The commands by which a build folder compiled the operation files, as
// compile_commands.json holds them, made into the commands that build a
// file of the same name into a module with the same compiler and flags.
class BuildCommands {
public:
    // The commands for each of `files` in `builtFolder`, from the
    // compile_commands.json of `buildFolder`; none when one of the files has
    // no optimised command or its compiler cannot be run.
    static std::optional<BuildCommands> Read(const QString& buildFolder, const QString& builtFolder,
                                             const std::vector<TOperationFile>& files);

    // The compiler and its flags for the file named `fileName`
    // ("Button4.cpp"), without an output and a source; empty for a quick
    // build that the build folder has no command for.
    QStringList CompilerAndFlags(const QString& fileName, TModuleBuild kind) const;

    // The command that builds `file`, as the compiler is given it from the
    // folder it runs in ("operations/Button4.cpp"), into `module`: the
    // compiler first; empty for a quick build that the build folder has no
    // command for.
    QStringList Command(const QString& file, const QString& module, TModuleBuild kind) const;

private:
    struct FileCommands {
        QStringList optimised;
        QStringList quick;
    };

    std::map<QString, FileCommands> commands_;
};
