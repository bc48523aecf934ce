#include "BackgroundReading.h"

#include <QObject>

#include <algorithm>
#include <utility>

namespace {

TPictureReader readerForTests;

} // namespace

BackgroundReading::BackgroundReading(Job job, std::function<void()> ended)
    : onEnded_(std::move(ended)), receiver_(std::make_unique<QObject>())
{
    thread_ = std::thread([this, job = std::move(job)] {
        try {
            job(*this);
        } catch (...) {
            failure_ = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver_.get(),
            [this] {
                ended_ = true;
                if (onEnded_)
                    onEnded_();
            },
            Qt::QueuedConnection);
    });
}

BackgroundReading::~BackgroundReading()
{
    Stop();
    Wait();
    // The end the job posted, if it has not arrived yet, goes with its receiver.
    receiver_.reset();
}

void BackgroundReading::Stop()
{
    stop_ = true;
}

double BackgroundReading::DoneShare() const
{
    const std::int64_t inAll = inAll_.load(std::memory_order_relaxed);
    const std::int64_t done = done_.load(std::memory_order_relaxed);
    return inAll > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(inAll), 0.0, 1.0) : 0.0;
}

void BackgroundReading::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

void BackgroundReading::RethrowFailure() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void BackgroundReading::Advanced(std::int64_t done, std::int64_t inAll)
{
    done_.store(done, std::memory_order_relaxed);
    inAll_.store(inAll, std::memory_order_relaxed);
}

bool BackgroundReading::StopRequested() const
{
    return stop_.load(std::memory_order_relaxed);
}

TBitmap ReadInBackground(const String& fileName, ReadingProgress& progress)
{
    return readerForTests ? readerForTests(fileName, progress) : ReadPictureFile(fileName, progress);
}

void ReadPicturesThrough(TPictureReader reader)
{
    readerForTests = std::move(reader);
}
