#pragma once

#include "Controls.h"
#include "String.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How long a run of the newly loaded operation took, for the line that the
// watch prints at each load.
struct TOperationRunTimes {
    double RunSeconds;
    double PaintSeconds;
};

// What the program does with the files the watch builds, each given by its
// name in the folder, such as "Button4.cpp".
struct TOperationEvents {
    // A build has just succeeded, before its module waits to be loaded: a
    // run of the file's operation under way is not wanted any more.
    std::function<void(const String& file)> OnBuilt;
    // Takes the function from the newly built module, which stays on disk
    // while the watch lives. What it raises refuses the module: its message
    // shows in the build box.
    std::function<void(const String& file, const String& module)> OnLoad;
    // Then uses it, as a handler: what it raises shows in the usual error
    // box. The times of a run, or none when it did not run the operation.
    std::function<std::optional<TOperationRunTimes>(const String& file)> OnLoaded;
    // The file is gone.
    std::function<void(const String& file)> OnRemoved;
};

// Watches a folder of operation files and rebuilds a saved one into a shared
// module with the command by which a build folder compiled it into the
// program, so that the compiler and flags are the same. The build runs in the
// background while the window goes on answering; several saves in quick
// succession build once, for the last, and a save during a build starts it
// again. Each build is a module file of its own name. The module is loaded,
// and the operation run, once no handler or modal window is open.
//
// A file that does not compile shows in one box beside the window, which does
// not block it: the first error line, with the line of the file it concerns,
// and the compiler's whole output on standard error. A later failure replaces
// its text; once every failed file has built again, it closes.
class TOperationWatch {
public:
    // The folder of the operation files, their names in it, the build folder
    // whose compile_commands.json holds the commands for the files of
    // `builtFolder` of the same names, and the window the build box belongs
    // to. Each file that exists is built at once. None when the build has no
    // command for one of the files or its compiler is missing: the program
    // then goes on without watching, and says nothing.
    static std::unique_ptr<TOperationWatch> Start(const String& folder, const std::vector<String>& fileNames,
                                                  const String& buildFolder, const String& builtFolder,
                                                  TWinControl& window, TOperationEvents events);
    ~TOperationWatch();
    TOperationWatch(const TOperationWatch&) = delete;
    TOperationWatch& operator=(const TOperationWatch&) = delete;

    // The command that builds the file of that name into `module`: the
    // compiler first.
    std::vector<String> BuildCommand(const String& fileName, const String& module) const;

    // How long a save waits for another before its file is built.
    static constexpr int kSettleMs = 100;

    class Watching;

private:
    explicit TOperationWatch(std::unique_ptr<Watching> watching);

    std::unique_ptr<Watching> watching_;
};
