#pragma once

// Driving the real window from a test, or a benchmark run by hand: the
// program's start and loop with the test's steps inside, the window's Qt
// widgets by their controls' names, modal boxes and dialogs answered from
// within their nested loops, and the runner's work and processes.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <BackgroundReading.h>
#include <Forms.h>
#include <Graphics.h>
#include <PictureFile.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

// Starts the program as its entry point does (Initialize, CreateForm, Run)
// and runs `steps` in the loop once the window is active; `beforeRun`, when
// given, runs between CreateForm and Run, as the entry point's own calls do.
// Afterwards the window is closed if it is still open, the loop ends and
// Form1 is destroyed.
void RunWindow(const std::function<void()>& steps, const std::function<void()>& beforeRun = {});
// The same with the application given `sources` in place of the system's,
// which it keeps to the end of the run.
void RunWindow(const TApplicationSources& sources, const std::function<void()>& steps);

// The window as designed: the top-left corner of its frame on the screen,
// and the size of its inside.
inline constexpr QPoint kDesignedPlace{258, 336};
inline constexpr QSize kDesignedSize{674, 273};

// The main window's top-level widget.
QWidget* Window();

template <class Widget = QWidget>
Widget* ControlWidget(const char* name)
{
    return Window()->findChild<Widget*>(QString::fromLatin1(name));
}

// The name of the control that has the keyboard focus, or "" for none.
QString FocusedName();

// Whether a request waits for the runner's answer: its progress window is
// there, shown or not yet, from the request to the answer.
bool RunnerAtWork();

// The operation runners this process has started that are still there,
// zombies too.
std::vector<pid_t> Runners();

// Presses Alt+`letter`, then Alt+X with "e&xit"'s click caught, and returns
// once that click came: an accelerator shows its button pressed for a moment
// before it clicks, so a click of the first would have come before it.
void PressAcceleratorAndWaitOutItsClick(Qt::Key letter);

// Runs every event posted so far, and whatever those start, nested loops of
// modal boxes included: returns once a sentinel posted behind them arrives.
void RunPendingEvents();

// The wait for a modal window that WhenModalOpens starts: it ends with the
// scope that holds it, whether or not a window opened, so that an answer
// never outlives the variables it writes to.
class [[nodiscard]] ModalWait {
public:
    explicit ModalWait(std::unique_ptr<QTimer> poll) : poll_(std::move(poll)) {}

private:
    std::unique_ptr<QTimer> poll_;
};

// Calls `answer` once with the first modal window of class Modal that opens,
// from inside its nested loop, as long as the wait it gives is held; `answer`
// must close it.
template <class Modal>
ModalWait WhenModalOpens(std::function<void(Modal*)> answer)
{
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [poll = poll.get(), answer = std::move(answer)] {
        auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        answer(modal);
    });
    poll->start(10);
    return ModalWait(std::move(poll));
}

// Calls `answer` from inside the wait of a reading once its progress window
// shows, as long as the wait it gives is held; other modal windows are left
// alone.
ModalWait WhenProgressShows(std::function<void(QDialog&)> answer);

// Runs `action` and gives the text of the error box it raised, or "" when
// it raised none.
QString ErrorBoxOf(const std::function<void()>& action);

// Runs `action`; true when an error box opened meanwhile, which is closed.
bool BoxOpenedDuring(const std::function<void()>& action);

// Clicks "&open" with `file` confirmed in advance, so that no dialog shows.
void OpenPicture(const std::filesystem::path& file);

// Clicks "&open" and answers the picture dialog as a user would: types the
// file's full path into its name field and confirms, or cancels when `file`
// is empty.
void OpenThroughDialog(const std::filesystem::path& file);

// The window's background readings go through its Reader(), given to the
// application as the window starts: every file is read at once but the held
// one (any file, when no name is given), which tells of its size and half its
// rows and then waits until the test releases it or the reading is asked to
// stop. With `heldAtCheck`, the held file's own reading runs instead and
// waits inside itself, at its reader's `heldAtCheck`-th look at the stop. It
// never waits more than ten seconds, so that a reading wrongly waited for on
// the window's thread fails instead of hanging. With Stops::Ignored it waits
// on as a read that the system keeps blocked would, stopped or not, until
// released. Its end waits for every reading to end, those let go too.
class LatchedReader {
public:
    enum class Stops { Heeded, Ignored };

    explicit LatchedReader(std::string heldName = {}, int heldAtCheck = 0, Stops stops = Stops::Heeded);
    ~LatchedReader();
    LatchedReader(const LatchedReader&) = delete;
    LatchedReader& operator=(const LatchedReader&) = delete;

    // Reads through this latch; it must not outlive it.
    PictureReader Reader();

    void Release();
    // The held file's reading waits now.
    bool Holding() const;
    bool SawTheStop() const;
    // In order, "start", "stopped" or "end" and the file's name, one line
    // each time a reading began or ended.
    std::vector<std::string> Log() const;

private:
    class HeldAtCheck;
    enum class Held { Released, Stopped, GaveUp };

    TBitmap Read(const String& fileName, ReadingProgress& progress);
    // Waits until released, stopped, or ten seconds have gone.
    Held Hold(const ReadingProgress& progress, const std::string& name);
    void Note(const char* what, const std::string& name);

    const std::string heldName_;
    const int heldAtCheck_;
    const Stops stops_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool holding_ = false;
    bool sawTheStop_ = false;
    bool ending_ = false;
    std::vector<std::string> log_;
};
