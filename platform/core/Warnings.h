#pragma once

#include "String.h"

#include <vector>

// Risks that an operation which did what it was asked leaves behind, such as
// a file saved but not yet safe from a power cut. The operation goes on as
// after any success and keeps its warning here; the window shows each one
// once the command that ran the operation has ended. Used on the window's
// thread.

// Keeps `message` until the warnings are taken.
void Warn(const String& message);

// The warnings kept since the last call, oldest first; none stay kept.
std::vector<String> TakeWarnings();
