#include "OwnOperation.h"

#include <Exception.h>
#include <Forms.h>
#include <ModuleFunction.h>
#include <ModuleSymbols.h>
#include <OperationSignature.h>
#include <SysUtils.h>

#include <filesystem>
#include <string>
#include <system_error>

OwnOperation::OwnOperation(const char* file, const char* functionName, const char* caption)
    : file_(file), functionName_(functionName), caption_(caption)
{
}

void OwnOperation::LoadFrom(TOperationRunner& runner, std::int32_t button, const String& module,
                            const String& build, TOperationRunner::Into into, Loaded then)
{
    using Answer = TOperationRunner::Answer<TOperationRunner::Found>;
    runner.Load(button, {file_, functionName_, caption_, module, build}, into,
                [this, build, then = std::move(then)](const Answer& answer) {
                    try {
                        const TOperationRunner::Found found = answer.Get();
                        hasFunction_ = found.Function;
                        build_ = build;
                        if (found.OtherTypeDefined)
                            throw Exception(file_ + " defines " + functionName_
                                            + " with other parameters than an operation has, so \"" + caption_
                                            + "\" has no operation. It must read: " + Declaration());
                    } catch (...) {
                        then(Answer(std::current_exception()));
                        return;
                    }
                    then(answer);
                });
}

TOperationFile OwnOperation::Watched(const char* fileName) const
{
    return {fileName, functionName_,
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
