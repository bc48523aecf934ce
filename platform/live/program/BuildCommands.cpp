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

} // namespace

std::optional<BuildCommands> BuildCommands::Read(const QString& buildFolder, const QString& builtFolder,
                                                 const std::vector<TOperationFile>& files)
{
    QFile file(buildFolder + "/compile_commands.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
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
                if (words[i] == "-o" || words[i] == "-c" || words[i] == "-MT" || words[i] == "-MF")
                    ++i;
                else if (words[i] != "-MD")
                    command << words[i];
            }
            if (!command.isEmpty() && QFileInfo(command.first()).isExecutable())
                (quick ? commands.quick : commands.optimised) = command;
        }
        if (commands.optimised.isEmpty())
            return std::nullopt;
    }
    return read;
}

QStringList BuildCommands::CompilerAndFlags(const QString& fileName, TModuleBuild kind) const
{
    const auto found = commands_.find(fileName);
    if (found == commands_.end())
        return {};
    return kind == TModuleBuild::Quick ? found->second.quick : found->second.optimised;
}

QStringList BuildCommands::Command(const QString& file, const QString& module, TModuleBuild kind) const
{
    const QStringList command = CompilerAndFlags(QFileInfo(file).fileName(), kind);
    return command.isEmpty() ? command : command + QStringList{"-shared", "-Wl,-Bsymbolic", "-o", module, file};
}
