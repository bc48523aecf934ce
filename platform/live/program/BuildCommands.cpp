/*
 * Turns the build folder's recorded compile commands into new ones that build a single operation
 * file as a module. Read does the parsing once and keeps, per file name, only the compiler and its
 * flags, in an optimised and a quick form. The other methods are const and add words to those
 * lists, so each command starts from the flags of the original build. An empty list means that
 * there is no such command, and it is passed on unchanged for the caller to test.
 */
#include "BuildCommands.h"

#include "ModuleBuild.h"

#include <QtBridge.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What marks the build's commands that compile the operation files quickly.
const QString kQuickBuildMark = "-DPIASKOWNICA_QUICK_BUILD";

// The libraries of OpenCV that the build folder was made with, one a line;
// none when it was made without.
QStringList OpenCvLibrariesOf(const QString& buildFolder)
{
    QFile file(buildFolder + "/operations/OpenCvLibraries.txt");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList libraries;
    // The piece after a final newline is blank too; kept, it would reach the linker as an empty
    // argument.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            libraries << QString::fromLocal8Bit(line.trimmed());
    return libraries;
}

// `flags` with the header forced in before the file's first line replaced
// by `header`.
QStringList WithForcedHeader(QStringList flags, const QString& header)
{
    // Only the first -include is redirected; flags without one come back as they were.
    const qsizetype include = flags.indexOf("-include");
    if (include >= 0 && include + 1 < flags.size())
        flags[include + 1] = header;
    return flags;
}

QString KindName(TModuleBuild kind)
{
    return kind == TModuleBuild::Quick ? "Quick" : "Optimised";
}

} // namespace

std::optional<BuildCommands> BuildCommands::Read(const QString& buildFolder, const QString& builtFolder,
                                                 const std::vector<TOperationFile>& files)
{
    QFile file(buildFolder + "/compile_commands.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not valid JSON gives an empty array, so the first file looked for ends the
    // reading with none.
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    BuildCommands read;
    for (const TOperationFile& each : files) {
        const QString name = ToQString(each.Name);
        const QString source = builtFolder + "/" + name;
        FileCommands& commands = read.commands_[name];
        for (const QJsonValue& entry : entries) {
            if (entry["file"].toString() != source)
                continue;
            const QStringList words = CompileCommandWords(entry["command"].toString());
            QStringList command;
            const bool quick = words.contains(kQuickBuildMark);
            // The object file, its source and its dependency file are the
            // build's own; everything else is kept as it is.
            for (qsizetype i = 0; i < words.size(); ++i) {
                // These options take the next word as their value, so both go: "c++ -O2 -MD -MT
                // a.o -MF a.d -o a.o -c a.cpp" leaves "c++ -O2".
                if (words[i] == "-o" || words[i] == "-c" || words[i] == "-MT" || words[i] == "-MF")
                    ++i;
                else if (words[i] != "-MD")
                    command << words[i];
            }
            // QFileInfo does not search PATH, so a bare compiler name is looked for in the current
            // folder only. Of several matching entries of one kind, the last wins.
            if (!command.isEmpty() && QFileInfo(command.first()).isExecutable())
                (quick ? commands.quick : commands.optimised) = command;
        }
        // A missing quick command is no failure: its list stays empty.
        if (commands.optimised.isEmpty())
            return std::nullopt;
    }
    read.openCvLibraries_ = OpenCvLibrariesOf(buildFolder);
    read.openCvDeclarations_ = builtFolder + "/OpenCvDeclarations.h";
    read.headersFolder_ = buildFolder + "/operation-headers";
    return read;
}

QStringList BuildCommands::CompilerAndFlags(const QString& fileName, TModuleBuild kind, Headers headers) const
{
    const auto found = commands_.find(fileName);
    if (found == commands_.end())
        return {};
    const QStringList& flags = kind == TModuleBuild::Quick ? found->second.quick : found->second.optimised;
    return headers == Headers::WithOpenCv && !flags.isEmpty() ? WithForcedHeader(flags, OpenCvHeader(kind)) : flags;
}

QStringList BuildCommands::Command(const QString& file, const QString& module, TModuleBuild kind,
                                   Headers headers) const
{
    // Looked up by name alone, so "mine/Button4.cpp" takes the flags of Button4.cpp.
    const QStringList command = CompilerAndFlags(QFileInfo(file).fileName(), kind, headers);
    if (command.isEmpty())
        return command;
    // FileBuilds splits the command at "-shared" to insert its dependency options, so compiler
    // flags belong before that word.
    QStringList linked = command + QStringList{"-shared", "-Wl,-Bsymbolic", "-o", module, file};
    // With --as-needed the linker keeps a library only for symbols already wanted, so the
    // libraries must follow the source.
    if (HasOpenCv())
        linked += QStringList{"-Wl,--as-needed"} + openCvLibraries_;
    return linked;
}

QString BuildCommands::OpenCvHeader(TModuleBuild kind) const
{
    return headersFolder_ + "/OpenCv" + KindName(kind) + ".hxx";
}

QString BuildCommands::OpenCvHeaderText() const
{
    return "#include \"" + openCvDeclarations_ + "\"\n";
}

QStringList BuildCommands::PrecompileCommand(TModuleBuild kind, const QString& output,
                                             const QString& dependencies) const
{
    if (commands_.empty())
        return {};
    // The first file by name lends its flags for the shared header.
    const QStringList flags = CompilerAndFlags(commands_.begin()->first, kind, Headers::Ours);
    if (flags.isEmpty())
        return {};
    QStringList command = flags;
    const qsizetype include = command.indexOf("-include");
    // The option goes together with its value, so that nothing is forced in ahead of the header
    // being precompiled.
    if (include >= 0)
        command.remove(include, 2);
    return command + QStringList{"-MD", "-MF", dependencies, "-x", "c++-header", OpenCvHeader(kind), "-o", output};
}
