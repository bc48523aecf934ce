/*
 * Keeps the function behind a button as a plain pointer, which starts as the built-in one and
 * changes when LoadFrom takes another from a module or Remove clears it. Apply runs it on the
 * working planes and turns whatever it throws into one Exception naming the file. The free
 * functions supply the names, symbols and folders for building those modules.
 */
#include "OwnOperation.h"

#include <Exception.h>
#include <Forms.h>
#include <ModuleFunction.h>
#include <ModuleSymbols.h>
#include <SysUtils.h>

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

String MessageOf(const std::exception_ptr& failure)
{
    // Throwing the stored exception once more lets the handlers sort it by type.
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "an exception of an unknown kind";
    }
}

} // namespace

OwnOperation::OwnOperation(const char* file, const char* functionName, const char* caption,
                           OwnOperationFunction* builtIn)
    : file_(file), functionName_(functionName), caption_(caption), function_(builtIn)
{
}

void OwnOperation::LoadFrom(const String& module)
{
    const ModuleFunction<OwnOperationFunction> found = LoadModuleFunction<OwnOperationFunction>(module, file_, functionName_);
    // Assigned before the check, so the raise below leaves the new state in force. When
    // LoadModuleFunction itself raises, this line is not reached and the earlier function stays.
    function_ = found.Address;
    if (found.OtherTypeDefined)
        throw Exception(file_ + " defines " + functionName_ + " with other parameters than an operation has, so \""
                        + caption_ + "\" has no operation. It must read: " + OwnOperationDeclaration(functionName_));
}

// Calls function_ without testing it, so the caller must check operator bool first.
void OwnOperation::Apply(ChannelPlaneStore& planes) const
{
    try {
        function_(planes.Plane, OpenedPicture(planes.Backup, planes.PlaneWidth, planes.PlaneHeight), planes.PlaneWidth,
                  planes.PlaneHeight);
    } catch (...) {
        // The planes are whole again before anything is said.
        planes.RestoreFromBackup();
        throw Exception(file_ + " stopped with an error: " + MessageOf(std::current_exception()));
    }
}

String OwnOperationDeclaration(const char* functionName)
{
    return String("void ") + functionName
           + "(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)";
}

std::vector<TOperationFile> OwnOperationFiles()
{
    std::vector<TOperationFile> files;
    for (const char* button : {"4", "5"}) {
        const std::string function = std::string("Button") + button + "Operation";
        files.push_back({String(std::string("Button") + button + ".cpp"), String(function),
                         String(MangledPrefix(function) + std::string(MangledParameters<OwnOperationFunction>())),
                         OwnOperationDeclaration(function.c_str())});
    }
    return files;
}

bool RunsFromItsBuildFolder()
{
    std::error_code error;
    const std::filesystem::path bin = std::filesystem::weakly_canonical(ProgramBuildFolder().str() + "/bin", error);
    // ExtractFilePath keeps the trailing slash, so one is added to the canonical path before the
    // texts are compared.
    return !error && ExtractFilePath(Application->ExeName()) == String(bin.string() + "/");
}

String OwnOperationsFolder()
{
    return PIASKOWNICA_OPERATIONS_DIR;
}

String ProgramBuildFolder()
{
    return PIASKOWNICA_BUILD_DIR;
}
