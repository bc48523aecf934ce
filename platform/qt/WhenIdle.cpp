#include "WhenIdle.h"

#include "QtBridge.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// How often a waiting step looks again.
constexpr int kRetryMs = 20;

// A handler that waits in a nested loop (for a dialog, a box, a progress
// window) shows as a loop level above the main loop's.
bool Idle()
{
    return !QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() <= 1;
}

void TryAfter(int milliseconds, std::function<void()> step)
{
    QTimer::singleShot(milliseconds, qApp, [step = std::move(step)]() mutable {
        if (Idle())
            Dispatch(step);
        else
            TryAfter(kRetryMs, std::move(step));
    });
}

} // namespace

void RunWhenIdle(std::function<void()> step)
{
    TryAfter(0, std::move(step));
}
