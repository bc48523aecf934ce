#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace {

// Commands run one at a time on the window's thread; one may run inside
// another's modal loop.
BusyStep* running = nullptr;

} // namespace

BusyStep::BusyStep(std::int64_t pixels) : outer_(running)
{
    running = this;
    if (pixels > kLongStepPixels)
        ShowWaitCursor();
}

BusyStep::~BusyStep()
{
    if (waiting_)
        QApplication::restoreOverrideCursor();
    running = outer_;
}

void BusyStep::GoesOnWith(std::int64_t pixels)
{
    if (running && pixels > kLongStepPixels)
        running->ShowWaitCursor();
}

void BusyStep::ShowWaitCursor()
{
    if (waiting_)
        return;
    waiting_ = true;
    // The window system takes the new cursor at once, before the step runs
    // without handing control back to the event loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

NormalCursorWhileModal::NormalCursorWhileModal() : overridden_(QApplication::overrideCursor() != nullptr)
{
    // Only over an override: without one, the dialog's own cursors (a text
    // cursor over its name field) must stay.
    if (overridden_)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

NormalCursorWhileModal::~NormalCursorWhileModal()
{
    if (overridden_)
        QApplication::restoreOverrideCursor();
}

WaitCursorBehind::WaitCursorBehind(QWidget& modal)
{
    const QCursor* waiting = QApplication::overrideCursor();
    if (!waiting)
        return;
    const Qt::CursorShape shape = waiting->shape();
    // The application's cursor covers every window: it gives way, for as
    // long as the modal window shows, to the same cursor on each other window.
    while (const QCursor* cursor = QApplication::overrideCursor()) {
        lifted_.push_back(cursor->shape());
        QApplication::restoreOverrideCursor();
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &modal && window->isVisible()) {
            behind_.push_back({window, window->testAttribute(Qt::WA_SetCursor)
                                           ? std::optional<int>(window->cursor().shape())
                                           : std::nullopt});
            window->setCursor(shape);
        }
}

WaitCursorBehind::~WaitCursorBehind()
{
    for (const Behind& behind : behind_)
        if (behind.ownShape)
            behind.window->setCursor(static_cast<Qt::CursorShape>(*behind.ownShape));
        else
            behind.window->unsetCursor();
    std::for_each(lifted_.rbegin(), lifted_.rend(), [](int shape) {
        QApplication::setOverrideCursor(static_cast<Qt::CursorShape>(shape));
    });
}
