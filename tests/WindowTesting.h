#pragma once

// Driving the real window from a test: the program's start and loop with the
// test's steps inside, the window's Qt widgets by their controls' names, and
// modal boxes and dialogs answered from within their nested loops.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

// Starts the program as its entry point does (Initialize, CreateForm, Run)
// and runs `steps` in the loop once the window is active; `beforeRun`, when
// given, runs between CreateForm and Run, as the entry point's own calls do.
// Afterwards the window is closed if it is still open, the loop ends and
// Form1 is destroyed.
void RunWindow(const std::function<void()>& steps, const std::function<void()>& beforeRun = {});

// The main window's top-level widget.
QWidget* Window();

template <class Widget = QWidget>
Widget* ControlWidget(const char* name)
{
    return Window()->findChild<Widget*>(QString::fromLatin1(name));
}

// The name of the control that has the keyboard focus, or "" for none.
QString FocusedName();

// An accelerator shows its button pressed for this many milliseconds before
// it clicks: a test that an accelerator does not click waits this long.
constexpr int kAcceleratorClickMs = 300;

// Runs every event posted so far, and whatever those start, nested loops of
// modal boxes included: returns once a sentinel posted behind them arrives.
void RunPendingEvents();

// Calls `answer` once with the first modal window of class Modal that opens,
// from inside its nested loop; `answer` must close it.
template <class Modal>
void WhenModalOpens(std::function<void(Modal*)> answer)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}

// Runs `action` and gives the text of the error box it raised, or "" when
// it raised none.
QString ErrorBoxOf(const std::function<void()>& action);

// Clicks "&open" and answers the picture dialog as a user would: types the
// file's full path into its name field and confirms, or cancels when `file`
// is empty.
void OpenThroughDialog(const std::filesystem::path& file);
