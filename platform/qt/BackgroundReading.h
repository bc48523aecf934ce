#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "String.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// One reading on a thread of its own, followed and stopped from the window's
// thread. The thread owns the job and what the job holds: a reading its
// owner lets go is asked to stop and left to end by itself, freeing what it
// held there, so that the window never waits for a read the system keeps
// blocked. A job starts only once every reading begun before it has ended
// and given back its memory.
class BackgroundReading {
public:
    using Job = std::function<void(ReadingProgress& progress)>;

    // Starts `job`. `ended` runs on the window's thread, from its event loop,
    // once the job has returned or thrown; what the job wrote is then there
    // to read.
    BackgroundReading(Job job, std::function<void()> ended);
    // Asks the job to stop and lets it end on its own: never waits for it.
    ~BackgroundReading();
    BackgroundReading(const BackgroundReading&) = delete;
    BackgroundReading& operator=(const BackgroundReading&) = delete;

    // Asks the job to stop; a reader then ends soon with EAbort.
    void Stop();
    bool Stopped() const;
    // True once `ended` has been called.
    bool Ended() const { return ended_; }
    // The share of the reading behind it, from 0 to 1.
    double DoneShare() const;
    // The picture's pixels, once the reader has read its headers; else 0.
    std::int64_t Pixels() const;

    // Once Ended(): raises what the job threw, if it threw.
    void RethrowFailure() const;

    // For tests: how many readings' threads, let go or not, have not ended.
    static int Running();

private:
    struct Shared;

    std::shared_ptr<Shared> shared_;
    bool ended_ = false;
    // Lives on the window's thread: the job's end is posted to it.
    std::unique_ptr<QObject> receiver_;
};

// Reads a picture file, telling `progress` how far it has come: what the
// background readings' jobs call, ReadPictureFile unless a test gives its own.
using PictureReader = std::function<TBitmap(const String& fileName, ReadingProgress& progress)>;
