#include "OwnOperation.h"

#include <Exception.h>
#include <Forms.h>
#include <ModuleFunction.h>
#include <SysUtils.h>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

String MessageOf(const std::exception_ptr& failure)
{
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
    function_ = found.Address;
    if (found.OtherTypeDefined)
        throw Exception(file_ + " defines " + functionName_ + " with other parameters than an operation has, so \""
                        + caption_ + "\" has no operation. It must read: void " + functionName_
                        + "(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, "
                          "std::int32_t height)");
}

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

bool RunsFromItsBuildFolder()
{
    std::error_code error;
    const std::filesystem::path bin = std::filesystem::weakly_canonical(ProgramBuildFolder().str() + "/bin", error);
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
