#pragma once

#include <string>

// What a run may leave running or kept in the runner, beyond its processes:
// threads that it started, directly or through a library, that still run,
// and memory that it kept. Either makes the runner be replaced before the
// next run, so that nothing a run left reaches the runs after it.

// Counts, from now on, the threads that code other than oneTBB's starts: the
// operation's, told apart from the pools of the libraries the runner hosts
// by where they were started.
void CountOperationThreads();

// The runner's memory as a module has just loaded, against which a run's
// memory is told.
void NoteMemoryAfterLoad();

// Why the runner must be replaced after a run, for the terminal: "a thread
// it started still runs"; empty when nothing is left.
std::string LeftBehindByRun();
