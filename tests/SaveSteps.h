#pragma once

// A program linked with SaveSteps.cpp and --wrap=open,fsync,rename: the BMP
// writer's flushes, its rename and its opening of a folder pass through here,
// are logged in order, and a test can make a flush or the folder's opening
// fail as a failing disk, or a folder that cannot be read, would.

#include <string>
#include <vector>

struct SaveStep {
    std::string what;  // "flush file", "flush folder" or "rename"
    std::string path;  // what was flushed, or the name renamed from
    std::string to;
    long long bytes = 0;  // of a flushed file
};

// Every step since the log was last cleared.
extern std::vector<SaveStep> saveSteps;

// errno for the next such step to fail with, or 0; each goes back to 0 once
// it has failed a step.
extern int failFileFlush;
extern int failFolderOpen;
extern int failFolderFlush;
