#pragma once

#include <functional>

class TForm;

// Runs `step` from the event loop as a handler of its own, its failures
// reported as a handler's are, once no handler is running and no modal
// window (a dialog, an error box, a progress window) is open: until then it
// waits, and runs when they have closed. The step belongs to the window
// `owner`: one still waiting when its owner is destroyed never runs, so it
// may use the window, and what the window owns, freely.
void RunWhenIdle(const TForm& owner, std::function<void()> step);
// The same for a step that belongs to the application, and waits for as long
// as the program runs: it must itself find out whether what it uses still
// exists.
void RunWhenIdle(std::function<void()> step);
