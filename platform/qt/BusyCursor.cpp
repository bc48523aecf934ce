#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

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
