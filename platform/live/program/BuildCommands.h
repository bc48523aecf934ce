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
    // What a file is compiled with as if its first lines: the declarations
    // of every operation file, or those and OpenCV's headers for a file
    // that uses OpenCV, each precompiled.
    enum class Headers { Ours, WithOpenCv };

    // The commands for each of `files` in `builtFolder`, from the
    // compile_commands.json of `buildFolder`; none when one of the files has
    // no optimised command or its compiler cannot be run.
    static std::optional<BuildCommands> Read(const QString& buildFolder, const QString& builtFolder,
                                             const std::vector<TOperationFile>& files);

    // Whether the build folder was made with OpenCV, so that a file that
    // uses it can be built.
    bool HasOpenCv() const { return !openCvLibraries_.isEmpty(); }

    // The compiler and its flags for the file named `fileName`
    // ("Button4.cpp"), without an output and a source; empty for a quick
    // build that the build folder has no command for.
    QStringList CompilerAndFlags(const QString& fileName, TModuleBuild kind, Headers headers) const;

    // The command that builds `file`, as the compiler is given it from the
    // folder it runs in ("operations/Button4.cpp"), into `module`: the
    // compiler first; empty for a quick build that the build folder has no
    // command for. A module is linked with OpenCV's libraries only when it
    // calls them.
    QStringList Command(const QString& file, const QString& module, TModuleBuild kind, Headers headers) const;

    // The header that a file with OpenCV is compiled with in a build of
    // `kind`: a line that includes OpenCvDeclarations.h, in the build
    // folder's operation-headers/, with its precompiled form beside it.
    QString OpenCvHeader(TModuleBuild kind) const;
    // The text of that header.
    QString OpenCvHeaderText() const;
    // The command that precompiles that header into `output`, writing the
    // headers it read into `dependencies`; empty for a quick build that the
    // build folder has no command for.
    QStringList PrecompileCommand(TModuleBuild kind, const QString& output, const QString& dependencies) const;

private:
    struct FileCommands {
        QStringList optimised;
        QStringList quick;
    };

    std::map<QString, FileCommands> commands_;
    QStringList openCvLibraries_;
    QString openCvDeclarations_;
    QString headersFolder_;
};
