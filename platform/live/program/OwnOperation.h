#pragma once

#include <OperationRunner.h>
#include <OperationWatch.h>
#include <String.h>

#include <cstdint>
#include <functional>

// The operation of one's own in force for a button: the function of the
// latest module of its file that the runner has loaded, if any.
class OwnOperation {
public:
    // `file` as the person sees it ("operations/Button4.cpp"), the function's
    // name in it and the button's caption.
    OwnOperation(const char* file, const char* functionName, const char* caption);

    // Whether the button has an operation; without one it does nothing.
    explicit operator bool() const { return hasFunction_; }
    const String& File() const { return file_; }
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

    // The file as the watch builds it, `fileName` in its folder
    // ("Button4.cpp"), with the function it must define.
    TOperationFile Watched(const char* fileName) const;
    // The declaration that its function must have, as a person writes it.
    String Declaration() const;

private:
    String file_;
    const char* functionName_;
    const char* caption_;
    bool hasFunction_ = false;
    String build_;
};


// Whether the program runs from the bin folder of the build that made it,
// where it rebuilds its own operations as their files are saved.
bool RunsFromItsBuildFolder();
// The folder of the operation files that the program was built with.
String OwnOperationsFolder();
// The build folder that made the program.
String ProgramBuildFolder();
