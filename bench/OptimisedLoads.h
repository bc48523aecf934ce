#pragma once

// The loads of the modules that a benchmark's saves build, for the programs
// run by hand that wait for each.

#include <OperationWatch.h>

// The window's events for the watch, with the loads of optimised modules
// that ended loaded counted in `loads`.
TOperationEvents CountingOptimisedLoads(TOperationEvents events, int& loads);
