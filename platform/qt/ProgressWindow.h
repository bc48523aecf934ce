#pragma once

#include "BackgroundReading.h"
#include "Graphics.h"
#include "String.h"

#include <cstdint>
#include <functional>
#include <memory>

// A job that goes on elsewhere while the window's thread waits for it: a
// reading on a thread of its own, or an operation in its runner.
class ProgressWait {
public:
    virtual bool Ended() const = 0;
    virtual bool Stopped() const = 0;
    // Asks the job to stop; it ends soon after.
    virtual void Stop() = 0;
    // The share of the job behind it, from 0 to 1; below 0 when it cannot
    // be told.
    virtual double DoneShare() const = 0;
    // The pixels of the picture the job works on, once it knows them and
    // its command does not; 0 until then. A large picture shows the wait
    // cursor from then on.
    virtual std::int64_t Pixels() const { return 0; }

    // Tells the wait to look at the job again, as when it has ended.
    void Wake() const
    {
        if (wake_)
            wake_();
    }

protected:
    ~ProgressWait() = default;

private:
    friend void WaitShowingProgress(ProgressWait& job, const String& title, const String& text,
                                    const String& detail);
    std::function<void()> wake_;
};

// Runs an event loop until `job` has ended, woken by the job. A job
// that takes about half a second shows a small application-modal progress
// window over the program, titled `title`: `text` (with `detail`, such as
// the whole path, in its tool tip), a bar and Cancel.
// Meanwhile only Cancel, Escape, repaints and timers are handled; any other
// input to the program's windows is dropped. Cancel or Escape stops the job,
// and the window stays until it has ended.
void WaitShowingProgress(ProgressWait& job, const String& title, const String& text, const String& detail);

// Which of the user's input a wait holds back: all of it, or all but the
// input to the tuning windows (MarkAsTuningWindow), whose runs it is.
enum class HeldInput { All, ButTuning };
// When the progress window may appear: once the job has taken half a
// second, or not before it is let appear (a run in the middle of a drag).
enum class Appearing { AfterHalfASecond, WhenLetAppear };

// The same window and the same input held back, without a loop of its own,
// for a job whose end comes as an event while the window's thread goes on:
// from its making to its end. A window's close asked by the window system or
// by a stop signal goes through, so that the program can always be closed.
class ProgressShown {
public:
    ProgressShown(ProgressWait& job, const String& title, const String& text, const String& detail,
                  HeldInput held = HeldInput::All, Appearing appearing = Appearing::AfterHalfASecond);
    ~ProgressShown();
    // A window that waited to be let appear appears from now on as any
    // other: at once where the job has taken half a second already.
    void LetAppear();
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

    class Shown;

private:
    std::unique_ptr<Shown> shown_;
};

// How the window loads a picture (its views' loader): `reader` reads
// `fileName` on a thread of its own into a bitmap of its own while the
// window's thread goes on with its events, and the bitmap is handed over here
// once complete. A reading that takes half a second shows the progress
// window, as WaitShowingProgress does: the file's name, a bar of the rows
// read and Cancel. Once the picture's headers tell a large picture, the wait
// cursor shows. Cancel or Escape raises EAbort at once, leaving the reading
// to stop and free what it holds on its own thread; the reader's own
// exceptions are raised here as the reader raised them.
TBitmap ReadWithProgressWindow(const String& fileName, const PictureReader& reader);
