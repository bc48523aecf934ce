#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "String.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QObject;

// One reading on a thread of its own, followed and stopped from the window's
// thread. Its job fills what its owner handed it; the owner reads that only
// after Wait(), when the job's writes are all behind it.
class BackgroundReading : private ReadingProgress {
public:
    using Job = std::function<void(ReadingProgress& progress)>;

    // Starts `job` at once. `ended` runs on the window's thread, from its
    // event loop, once the job has returned or thrown.
    BackgroundReading(Job job, std::function<void()> ended);
    // Stops the job and waits for it: what it took is given back first.
    ~BackgroundReading() override;
    BackgroundReading(const BackgroundReading&) = delete;
    BackgroundReading& operator=(const BackgroundReading&) = delete;

    // Asks the job to stop; a reader then ends soon with EAbort.
    void Stop();
    bool Stopped() const { return StopRequested(); }
    // True once `ended` has been called.
    bool Ended() const { return ended_; }
    // The share of the reading behind it, from 0 to 1.
    double DoneShare() const;

    // Waits for the job's end; then raises what it threw, if it threw.
    void Wait();
    void RethrowFailure() const;

private:
    void Advanced(std::int64_t done, std::int64_t inAll) override;
    bool StopRequested() const override;

    std::atomic<bool> stop_ = false;
    std::atomic<std::int64_t> done_ = 0;
    std::atomic<std::int64_t> inAll_ = 0;
    std::exception_ptr failure_;
    bool ended_ = false;
    // Lives on the window's thread: the job's end is posted to it.
    std::unique_ptr<QObject> receiver_;
    std::thread thread_;
};

// Reads a picture file, telling `progress` how far it has come.
using TPictureReader = std::function<TBitmap(const String& fileName, ReadingProgress& progress)>;

// The reading of a picture by a background reading's job: ReadPictureFile,
// or the reader a test gave.
TBitmap ReadInBackground(const String& fileName, ReadingProgress& progress);

// For tests: the reader that ReadInBackground runs from now on; an empty one
// brings ReadPictureFile back.
void ReadPicturesThrough(TPictureReader reader);
