#include "BackgroundReading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <utility>

namespace {

TPictureReader readerForTests;

// Lives on the window's thread and calls `ended` there when the job's end
// arrives: a plain event, which the job's thread posts and Qt then frees.
class EndReceiver : public QObject {
public:
    explicit EndReceiver(std::function<void()> ended) : ended_(std::move(ended)) {}

    static QEvent::Type EndType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != EndType())
            return QObject::event(event);
        ended_();
        return true;
    }

private:
    std::function<void()> ended_;
};

} // namespace

BackgroundReading::BackgroundReading(Job job, std::function<void()> ended)
    : receiver_(std::make_unique<EndReceiver>([this, ended = std::move(ended)] {
          ended_ = true;
          if (ended)
              ended();
      }))
{
    // Made here, so that the job's thread only hands it on; Qt owns it once
    // posted.
    auto end = std::make_unique<QEvent>(EndReceiver::EndType());
    thread_ = std::thread([this, job = std::move(job), end = std::move(end)]() mutable {
        try {
            job(*this);
        } catch (...) {
            failure_ = std::current_exception();
        }
        QCoreApplication::postEvent(receiver_.get(), end.release());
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
