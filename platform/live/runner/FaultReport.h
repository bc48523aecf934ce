#pragma once

#include <cstdint>
#include <vector>

// What tells the program where and how a load or a run ended the runner: a
// signal, a call of exit(), or a sanitizer's report. The report is one
// message written with write() alone, with where the thread that stopped
// was, the return addresses of its calls and the load address of the module
// in use, which the program turns into a file and line.

// Reports to `socket` from now on, on every thread that comes to run
// operations, oneTBB's workers included; each gets an alternate stack for
// the report, so that an overflowed stack still reports.
void ReportStopsTo(int socket);

// The module whose code runs now, by the path it was loaded from; null when
// none runs, and a signal or exit then ends the runner without a report.
void SetModuleInUse(const char* path);

// Gives this thread an alternate stack for the report, taken back when the
// thread ends: every thread that the runner starts, oneTBB's workers of every
// arena and the operation's own alike, takes one as it starts.
void TakeAlternateStack();

// Where the latest exception thrown while a module was in use was thrown:
// the module's load address and the return addresses of the thrower's calls.
struct ThrowPlace {
    std::uint64_t LoadAddress = 0;
    std::vector<std::uint64_t> Frames;
};

// The place of the latest throw since the last ForgetThrows(); empty frames
// when there was none.
ThrowPlace LatestThrow();
void ForgetThrows();
