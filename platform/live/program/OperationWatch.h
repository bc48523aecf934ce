#pragma once

#include <Controls.h>
#include <String.h>

#include <functional>
#include <memory>
#include <vector>

// Which of a version's two modules: the optimised one, and the quick one that
// takes half as long to build and shows the file's result first.
enum class TModuleBuild { Optimised, Quick };

// What the program does beyond loading a module handed over.
enum class THandoverRun {
    // Runs it at once where the result view shows the file's button.
    Shown,
    // The optimised module of the version whose quick module is in force:
    // the same bytes, so it runs only in place of a run of the quick module
    // still under way, which it ends.
    InPlaceOfQuick,
};

// A module of one saved version of a file, for the program to load.
struct TModuleHandover {
    String File;      // "Button4.cpp"
    String Module;    // its path; stays on disk while it is in force
    TModuleBuild Kind;
    THandoverRun Run;
};

// How the program's load of a module handed over ended.
struct TLoadOutcome {
    enum class Ending { Loaded, Refused, Cancelled };
    Ending End;
    String Refusal;          // for Refused: what the build box says
    double LoadSeconds = 0;  // for Loaded
};

// What the program does with the files the watch builds, each given by its
// name in the folder, such as "Button4.cpp".
struct TOperationEvents {
    // A version's first module is about to be handed over: a load or run of
    // the file under way is not wanted any more.
    std::function<void(const String& file)> OnBuilt;
    // Loads the module in the runner (and runs it as `Run` asks); calls
    // `loaded` exactly once, from the event loop, when the load has ended —
    // possibly much later, never from inside this call.
    std::function<void(const TModuleHandover&, std::function<void(const TLoadOutcome&)> loaded)> OnHandover;
    // The file is gone, or defines nothing at all (as the shipped files).
    std::function<void(const String& file)> OnRemoved;
};

// An operation file the watch builds, and the function it must define.
struct TOperationFile {
    // Its name in the folder: "Button4.cpp".
    String Name;
    // "Button4Operation".
    String Function;
    // The function's name in the module, with its type: "_Z16Button4Operation...".
    String Symbol;
    // The function's declaration as a person writes it, for the box that
    // says it is missing.
    String Declaration;
};

// An operation file as the person knows it: the name of its folder and its
// own, "operations/Button4.cpp".
String ShownFileName(const String& folder, const String& fileName);

// How the watch builds.
struct TWatchSettings {
    // A compile that runs longer is ended, and the box says so.
    int BuildLimitSeconds = 60;
};

// Watches a folder of operation files and rebuilds a saved one into a shared
// module with the commands by which a build folder compiled it, so that the
// compiler and flags are the same. The builds run in the background while
// the window goes on answering; they start at a save's first sign, and a
// save during a build ends that build's every process and starts again. The
// quick build's module is handed over first; the optimised one, whose code
// gives the same bytes, then takes its place without a new run. A build is
// kept, under a key of the file's content, its headers, the flags and the
// compiler, in the build folder: a file that was built before, in this run
// or an earlier one, loads without a build, from a copy of its own. A module
// is handed over once no handler or modal window is open.
//
// A file that does not compile, or does not define its function, shows in
// one box beside the window, which does not block it: the first error line,
// with the line of the file it concerns, and the compiler's whole output on
// standard error as it comes. A later failure replaces its text; once every
// failed file has built again, it closes.
class TOperationWatch {
public:
    // The folder of the operation files, the files, the build folder whose
    // compile_commands.json holds the commands for the files of
    // `builtFolder` of the same names, and the window the build box belongs
    // to. Each file that exists is built at once, or loaded as kept. None
    // when the build has no command for one of the files or its compiler is
    // missing: the program then goes on without watching, and says nothing;
    // also none, said on standard error, when no temporary folder for the
    // modules can be made.
    static std::unique_ptr<TOperationWatch> Start(const String& folder, const std::vector<TOperationFile>& files,
                                                  const String& buildFolder, const String& builtFolder,
                                                  TWinControl& window, TOperationEvents events,
                                                  TWatchSettings settings = {});
    ~TOperationWatch();
    TOperationWatch(const TOperationWatch&) = delete;
    TOperationWatch& operator=(const TOperationWatch&) = delete;

    class Watching;

private:
    explicit TOperationWatch(std::unique_ptr<Watching> watching);

    std::unique_ptr<Watching> watching_;
};
