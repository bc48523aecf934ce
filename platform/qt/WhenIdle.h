#pragma once

#include <functional>

// Runs `step` from the event loop as a handler of its own, its failures
// reported as a handler's are, once no handler is running and no modal
// window (a dialog, an error box, a progress window) is open: until then it
// waits, and runs when they have closed.
void RunWhenIdle(std::function<void()> step);
