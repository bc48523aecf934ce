#pragma once

#include "String.h"

#include <vector>

// Risks that an operation which did what it was asked leaves behind, such as
// a file saved but not yet safe from a power cut. The operation goes on as
// after any success and keeps its warning; the window shows each one once
// the handler that ran the operation has ended, and only that handler's:
// one that ran inside it, in a nested loop, showed its own. Used on the
// window's thread.

// Keeps `message` for the innermost WarningScope that lives, or, outside
// every scope, until TakeWarnings.
void Warn(const String& message);

// The warnings kept outside every scope since the last call, oldest first;
// none stay kept.
std::vector<String> TakeWarnings();

// Keeps the warnings made while it is the innermost scope: a scope opened
// meanwhile keeps its own, and once it has ended, warnings come here again.
// Scopes end in the reverse order of their start, as the handlers that hold
// them do.
class WarningScope {
public:
    WarningScope();
    ~WarningScope();
    WarningScope(const WarningScope&) = delete;
    WarningScope& operator=(const WarningScope&) = delete;

    // Those kept here so far, oldest first; none stay kept.
    std::vector<String> Take();

private:
    friend void Warn(const String& message);

    WarningScope* outer_;
    std::vector<String> kept_;
};
