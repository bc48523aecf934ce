#include "WhenIdle.h"

#include "Forms.h"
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
    const QWidget* modal = QApplication::activeModalWidget();
    return (!modal || HoldsNoLoop(*modal)) && QThread::currentThread()->loopLevel() <= 1;
}

// Qt drops a timer's call whose context object is gone: a window's widget
// goes first as the window is destroyed.
void TryAfter(int milliseconds, const QObject* owner, std::function<void()> step)
{
    QTimer::singleShot(milliseconds, owner, [owner, step = std::move(step)]() mutable {
        if (Idle())
            Dispatch(step);
        else
            TryAfter(kRetryMs, owner, std::move(step));
    });
}

} // namespace

void RunWhenIdle(const TForm& owner, std::function<void()> step)
{
    TryAfter(0, WidgetOf(owner), std::move(step));
}

void RunWhenIdle(std::function<void()> step)
{
    TryAfter(0, qApp, std::move(step));
}
