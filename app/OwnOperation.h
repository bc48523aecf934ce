#pragma once

#include <ChannelPlanes.h>
#include <OpenedPicture.h>
#include <OperationWatch.h>
#include <String.h>

#include <cstdint>
#include <vector>

// What every operation of one's own is: it changes the working planes in
// place, reading the opened picture through `source`.
using OwnOperationFunction = void(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                                  std::int32_t height);

// Defined in operations/Button4.cpp and Button5.cpp when they give their
// buttons an operation; weak, so that the program builds without them, and
// its buttons then do nothing. The tests' program links neither file.
[[gnu::weak]] OwnOperationFunction Button4Operation;
[[gnu::weak]] OwnOperationFunction Button5Operation;

// The operation of one's own in force for a button: the one built with the
// program, until a newer build of its file is loaded.
class OwnOperation {
public:
    // `file` as the person sees it ("operations/Button4.cpp"), the function's
    // name in it, the button's caption, and the function built with the
    // program, if any.
    OwnOperation(const char* file, const char* functionName, const char* caption, OwnOperationFunction* builtIn);

    // Whether the button has an operation; without one it does nothing.
    explicit operator bool() const { return function_ != nullptr; }
    const String& File() const { return file_; }

    // Takes the function from a new build of the file. A module without it
    // leaves the button without an operation; one whose function is of
    // another type does too, and raises to say so. A module that cannot be
    // loaded raises, and the operation in force stays.
    void LoadFrom(const String& module);
    // The file is gone: the button has no operation.
    void Remove() { function_ = nullptr; }

    // Runs the operation on the working planes. When it throws, the working
    // planes come back from the backup, and the failure is raised again as
    // an Exception naming the file and the message.
    void Apply(ChannelPlaneStore& planes) const;

private:
    String file_;
    const char* functionName_;
    const char* caption_;
    OwnOperationFunction* function_;
};

// The declaration that an operation's function `functionName` must have, as
// a person writes it.
String OwnOperationDeclaration(const char* functionName);

// Button4.cpp and Button5.cpp, each with the function it must define.
std::vector<TOperationFile> OwnOperationFiles();

// Whether the program runs from the bin folder of the build that made it,
// where it rebuilds its own operations as their files are saved.
bool RunsFromItsBuildFolder();
// The folder of the operation files that the program was built with.
String OwnOperationsFolder();
// The build folder that made the program.
String ProgramBuildFolder();
