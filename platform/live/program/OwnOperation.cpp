/*
 * Ties a button to the function in its operation file, and prepares the folder where such files
 * live. LoadFrom only sends a request: the state changes later, in the continuation, which holds
 * `this`, so the object must outlive the request. The folder compiled into the program supplies
 * both the first shown file name and the templates copied into a folder of one's own.
 */
#include "OwnOperation.h"

#include <Exception.h>
#include <Forms.h>
#include <ModuleFunction.h>
#include <ModuleSymbols.h>
#include <OperationSignature.h>
#include <PosixFile.h>
#include <SysUtils.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

OwnOperation::OwnOperation(const char* fileName, const char* functionName, const char* caption)
    : fileName_(fileName), file_(ShownFileName(OwnOperationsFolder(), fileName)), functionName_(functionName),
      caption_(caption)
{
}

void OwnOperation::ReadFrom(const String& folder)
{
    // Only the name shown in messages changes; the module to load comes by its own path in
    // LoadFrom.
    file_ = ShownFileName(folder, fileName_);
}

void OwnOperation::LoadFrom(TOperationRunner& runner, std::int32_t button, const String& module,
                            const String& build, TOperationRunner::Into into, Loaded then)
{
    using Answer = TOperationRunner::Answer<TOperationRunner::Found>;
    runner.Load(button, {file_, functionName_, caption_, module, build}, into,
                [this, build, then = std::move(then)](const Answer& answer) {
                    try {
                        // Get raises for a failed load before either field is set, so the
                        // operation in force and its build name stay.
                        const TOperationRunner::Found found = answer.Get();
                        hasFunction_ = found.Function;
                        build_ = build;
                        // Thrown after the fields are set: the module did load, so the earlier
                        // operation is no longer in force.
                        if (found.OtherTypeDefined)
                            throw Exception(file_ + " defines " + functionName_
                                            + " with other parameters than an operation has, so \"" + caption_
                                            + "\" has no operation. It must read: " + Declaration());
                    } catch (...) {
                        then(Answer(std::current_exception()));
                        return;
                    }
                    // Outside the try, so that an exception from `then` itself does not call it a
                    // second time.
                    then(answer);
                });
}

TOperationFile OwnOperation::Watched() const
{
    return {fileName_, functionName_,
            String(MangledPrefix(functionName_) + std::string(MangledParameters<OperationWithSource>())),
            Declaration()};
}

String OwnOperation::Declaration() const
{
    return String("void ") + functionName_ + "(" + kOperationParametersText + ")";
}

bool RunsFromItsBuildFolder()
{
    std::error_code error;
    const std::filesystem::path bin = std::filesystem::weakly_canonical(ProgramBuildFolder().str() + "/bin", error);
    // ExtractFilePath keeps the final slash, so one is added here: a build folder "/b" is compared
    // as "/b/bin/".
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

namespace {

// Raises for a folder that cannot be read or written, and for what is not a
// folder in its place.
void RequireReadableWritable(const String& folder)
{
    // A folder that does not exist passes this first check, and access then gives the reason.
    const FileVersion version = VersionOf(folder);
    if (version.Exists && !S_ISDIR(version.Mode))
        throw EFCreateError(Quoted(folder) + " is " + (version.IsFile() ? String("a file") : version.Kind())
                            + ", not a folder of operation files.");
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        // Kept at once, since building the message may change errno.
        const int reason = errno;
        throw EFOpenError("Cannot read the folder " + Quoted(folder) + ": " + SystemReason(reason) + ".");
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        const int reason = errno;
        throw EFCreateError("Cannot write in the folder " + Quoted(folder) + ": " + SystemReason(reason) + ".");
    }
}

} // namespace

void MakeOwnOperationsFolder(const String& folder, std::span<const char* const> fileNames)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!VersionOf(folder).Exists) {
        fs::create_directories(folder.str(), error);
        if (error)
            throw EFCreateError("Cannot make the folder " + Quoted(folder) + ": " + SystemReason(error.value())
                                + ".");
    }
    RequireReadableWritable(folder);
    for (const char* name : fileNames) {
        const fs::path file = fs::path(folder.str()) / name;
        // Whatever is there stays, a link that leads nowhere too.
        if (fs::symlink_status(file, error).type() != fs::file_type::not_found)
            continue;
        const fs::path shipped = fs::path(OwnOperationsFolder().str()) / name;
        // Without an overwrite option copy_file fails on an existing file, so one that appeared
        // since the check is kept and the call raises.
        if (!fs::copy_file(shipped, file, error))
            throw EFCreateError("Cannot make " + Quoted(file.string()) + " from " + Quoted(shipped.string()) + ": "
                                + SystemReason(error.value()) + ".");
    }
}
