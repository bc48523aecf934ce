#include "BackgroundReading.h"

#include "Exception.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// The readings whose threads have not ended, in the order they began.
class Readings {
public:
    // Never destroyed: a reading let go may still end as the program exits.
    static Readings& All()
    {
        static Readings& readings = *new Readings;
        return readings;
    }

    std::uint64_t Begin()
    {
        const std::lock_guard lock(mutex_);
        running_.insert(next_);
        return next_++;
    }

    // Until every reading begun before `reading` has ended, or `stop` is set.
    void WaitForEarlier(std::uint64_t reading, const std::atomic<bool>& stop)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return *running_.begin() == reading || stop.load(); });
    }

    void End(std::uint64_t reading)
    {
        {
            const std::lock_guard lock(mutex_);
            running_.erase(reading);
        }
        changed_.notify_all();
    }

    // A waiting reading looks at its stop again.
    void Wake()
    {
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    int Running()
    {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(running_.size());
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::uint64_t> running_;
    std::uint64_t next_ = 0;
};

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

// What the reading's thread and its owner share; the last of them frees it.
struct BackgroundReading::Shared final : ReadingProgress {
    void Advanced(std::int64_t done, std::int64_t inAll) override
    {
        done_.store(done, std::memory_order_relaxed);
        inAll_.store(inAll, std::memory_order_relaxed);
    }
    bool StopRequested() const override { return stop_.load(std::memory_order_relaxed); }
    void Sized(std::int64_t pixels) override { pixels_.store(pixels, std::memory_order_relaxed); }

    const std::uint64_t reading = Readings::All().Begin();
    std::atomic<bool> stop_ = false;
    std::atomic<std::int64_t> done_ = 0;
    std::atomic<std::int64_t> inAll_ = 0;
    std::atomic<std::int64_t> pixels_ = 0;
    // The owner's receiver while it wants the end, and what the job threw;
    // written by the thread and read by the owner under the lock.
    std::mutex mutex;
    QObject* receiver = nullptr;
    std::exception_ptr failure;
};

BackgroundReading::BackgroundReading(Job job, std::function<void()> ended)
    : shared_(std::make_shared<Shared>()), receiver_(std::make_unique<EndReceiver>([this, ended = std::move(ended)] {
          {
              // The job's writes are behind the lock its thread released.
              const std::lock_guard lock(shared_->mutex);
              ended_ = true;
          }
          if (ended)
              ended();
      }))
{
    shared_->receiver = receiver_.get();
    // Made here, so that the job's thread only hands it on; Qt owns it once
    // posted.
    auto end = std::make_unique<QEvent>(EndReceiver::EndType());
    std::thread([shared = shared_, job = std::move(job), end = std::move(end)]() mutable {
        std::exception_ptr failure;
        Readings::All().WaitForEarlier(shared->reading, shared->stop_);
        try {
            if (shared->StopRequested())
                throw EAbort("The reading was stopped before it began.");
            job(*shared);
        } catch (...) {
            failure = std::current_exception();
        }
        // What the job alone still holds goes here, on this thread.
        job = nullptr;
        {
            const std::lock_guard lock(shared->mutex);
            shared->failure = failure;
            if (shared->receiver)
                QCoreApplication::postEvent(shared->receiver, end.release());
        }
        Readings::All().End(shared->reading);
    }).detach();
}

BackgroundReading::~BackgroundReading()
{
    Stop();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
    }
    // The end the job posted, if it has not arrived yet, goes with its receiver.
    receiver_.reset();
}

void BackgroundReading::Stop()
{
    shared_->stop_ = true;
    Readings::All().Wake();
}

bool BackgroundReading::Stopped() const
{
    return shared_->StopRequested();
}

double BackgroundReading::DoneShare() const
{
    const std::int64_t inAll = shared_->inAll_.load(std::memory_order_relaxed);
    const std::int64_t done = shared_->done_.load(std::memory_order_relaxed);
    return inAll > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(inAll), 0.0, 1.0) : 0.0;
}

std::int64_t BackgroundReading::Pixels() const
{
    return shared_->pixels_.load(std::memory_order_relaxed);
}

void BackgroundReading::RethrowFailure() const
{
    const std::lock_guard lock(shared_->mutex);
    if (shared_->failure)
        std::rethrow_exception(shared_->failure);
}

int BackgroundReading::Running()
{
    return Readings::All().Running();
}
