#pragma once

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
