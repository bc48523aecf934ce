#pragma once

// The save command writes beside the program's own file, so the programs
// here that save run as a copy of themselves in a fresh temporary folder,
// which goes afterwards with everything the copy left in it.

#include <TemporaryFolder.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

// True in the copy that a TemporaryProgramFolder runs.
bool RunningAsTemporaryCopy();

// This program's arguments, without its name.
std::vector<std::string> OwnArguments();

class TemporaryProgramFolder {
public:
    // A new folder under the system's temporary folder, holding a copy of
    // this program.
    TemporaryProgramFolder();

    const std::filesystem::path& Path() const { return folder_.Path(); }

    struct Finished {
        int exitCode;  // 128 + the signal for a copy that a signal ended
        rusage usage;  // of the copy alone
    };

    // Runs the copy with `arguments`, sharing this program's output, and
    // waits for it. Interrupting keys end the copy, and this program then
    // still clears the folder away.
    Finished Run(const std::vector<std::string>& arguments) const;

private:
    TemporaryFolder folder_;
    std::filesystem::path program_;
};
