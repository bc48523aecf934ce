#pragma once

#include <OperationRunner.h>
#include <OperationWatch.h>
#include <String.h>

#include <cstdint>
#include <functional>
#include <span>

// The operation of one's own in force for a button: the function of the
// latest module of its file that the runner has loaded, if any.
class OwnOperation {
public:
    // The file's name in its folder ("Button4.cpp"), the function's name in
    // it and the button's caption. The file is the one of that name in the
    // folder the program was built with until ReadFrom says otherwise.
    OwnOperation(const char* fileName, const char* functionName, const char* caption);

    // Whether the button has an operation; without one it does nothing.
    explicit operator bool() const { return hasFunction_; }
    const char* FileName() const { return fileName_; }
    // As the person sees it: "operations/Button4.cpp".
    const String& File() const { return file_; }
    // The file is the one of its name in `folder` from now on.
    void ReadFrom(const String& folder);
    // The build of the module in force: "quick", "optimised".
    const String& Build() const { return build_; }

    using Loaded = std::function<void(const TOperationRunner::Answer<TOperationRunner::Found>&)>;

    // Loads a new build of the file in `runner`, as the operation of
    // `button`, and hands `then` how it went. A module without the function
    // leaves the button without an operation; one whose function is of
    // another type does too, and raises to say so. A module that cannot be
    // loaded, or stops as it loads, raises, and the operation in force stays.
    // `build` names the build on the terminal: "quick", "optimised".
    void LoadFrom(TOperationRunner& runner, std::int32_t button, const String& module, const String& build,
                  TOperationRunner::Into into, Loaded then);
    // The file is gone: the button has no operation.
    void Remove() { hasFunction_ = false; }

    // The file as the watch builds it, with the function it must define.
    TOperationFile Watched() const;
    // The declaration that its function must have, as a person writes it.
    String Declaration() const;

private:
    const char* fileName_;
    String file_;
    const char* functionName_;
    const char* caption_;
    bool hasFunction_ = false;
    String build_;
};

// Whether the program runs from the bin folder of the build that made it,
// where it rebuilds its own operations as their files are saved.
bool RunsFromItsBuildFolder();
// The folder of the operation files that the program was built with, which
// define nothing: the templates of a folder of one's own.
String OwnOperationsFolder();
// Makes `folder` a folder of operation files of one's own: the folder where
// it is missing, and each of `fileNames` ("Button4.cpp") missing in it as a
// copy of its template in OwnOperationsFolder(). Nothing there is ever
// overwritten. Raises EFOpenError or EFCreateError, naming the folder and
// the reason, where it cannot be read or written.
void MakeOwnOperationsFolder(const String& folder, std::span<const char* const> fileNames);
// The build folder that made the program.
String ProgramBuildFolder();
