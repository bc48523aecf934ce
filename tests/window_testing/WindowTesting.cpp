/*
 * Runs the application's loop with a test's steps inside it, and gives those steps ways to press,
 * wait and answer. Modal windows are answered by polling timers, set up before the action that
 * opens the window and firing inside its nested loop. LatchedReader joins two sides: a reading
 * waits in Hold while the test watches and releases it, through state guarded by one mutex.
 */
#include "WindowTesting.h"

#include <BackgroundReading.h>
#include <QtBridge.h>
#include <Unit1.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

void RunWindowWith(const TApplicationSources& sources, const std::function<void()>& steps,
                   const std::function<void()>& beforeRun)
{
    Application->Initialize(sources);
    Application->CreateForm<TForm1>(&Form1);
    // Calling an empty std::function throws, and the overload that takes sources passes one.
    if (beforeRun)
        beforeRun();
    // Fires only once Run has the loop going. Holding steps by reference is enough, since Run
    // returns before this function does.
    QTimer::singleShot(0, [&steps] {
        // Keys reach a window, and its accelerators answer, once it is active.
        if (!QTest::qWaitForWindowActive(Window()))
            qFatal("The window did not become active.");
        steps();
        if (Window()->isVisible())
            Window()->close();
    });
    Application->Run();
    delete Form1;
    Form1 = nullptr;
    // The system's again: the test's reader and clock may go once the run
    // has ended.
    Application->Initialize();
}

} // namespace

void RunWindow(const std::function<void()>& steps, const std::function<void()>& beforeRun)
{
    RunWindowWith({}, steps, beforeRun);
}

void RunWindow(const TApplicationSources& sources, const std::function<void()>& steps)
{
    RunWindowWith(sources, steps, {});
}

// Gives null when no such window exists, so the helpers that go through it need the window to be
// there.
QWidget* Window()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("Form1"))
            return widget;
    return nullptr;
}

QString FocusedName()
{
    const QWidget* focused = Window()->focusWidget();
    return focused ? focused->objectName() : QString();
}

bool RunnerAtWork()
{
    // Kept in a variable because each call returns a new list, and begin and end must come from
    // the same one.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->objectName() == "readingProgress"; });
}

std::vector<pid_t> Runners()
{
    std::vector<pid_t> runners;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        // A stat line starts with the pid, the name in brackets, the state and the parent's pid.
        // The kernel keeps at most 15 characters of a name, the length of piaskownica-run. Entries
        // without a readable stat file, or whose process has just gone, fail the extraction and
        // are passed over.
        if (stat >> pid >> name >> state >> parent && parent == ::getpid() && name == "(piaskownica-run)")
            runners.push_back(std::stoi(pid));
    }
    return runners;
}

void PressAcceleratorAndWaitOutItsClick(Qt::Key letter)
{
    // Keys reach the accelerators only while the window is active, and the
    // offscreen platform activates no window when a dialog closes.
    Window()->activateWindow();
    if (!QTest::qWaitForWindowActive(Window()))
        qFatal("The window did not become active.");
    TButton* witness = Form1->ButtonExit;
    const TNotifyEvent exit = witness->OnClick;
    bool witnessed = false;
    witness->OnClick = [&witnessed](TObject*) { witnessed = true; };
    QTest::keyClick(Window(), letter, Qt::AltModifier);
    QTest::keyClick(Window(), Qt::Key_X, Qt::AltModifier);
    // A busy machine may take longer than the pressed moment to click.
    const bool clicked = QTest::qWaitFor([&witnessed] { return witnessed; }, 5000);
    witness->OnClick = exit;
    if (!clicked)
        qFatal("Alt+X did not click e&xit.");
}

void RunPendingEvents()
{
    bool arrived = false;
    QObject sentinel;
    QMetaObject::invokeMethod(&sentinel, [&arrived] { arrived = true; }, Qt::QueuedConnection);
    // One pass may leave the sentinel's call undelivered, so passes repeat. Waiting for more
    // events cannot hang here, as that call is still queued.
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void OpenPicture(const std::filesystem::path& file)
{
    Form1->OpenPictureDialog1->ConfirmNextExecute(file.c_str());
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

void OpenThroughDialog(const std::filesystem::path& file)
{
    // The file is captured by value and the wait is held in a local, so polling goes on through
    // the click below and ends with this function.
    const ModalWait wait = WhenModalOpens<QFileDialog>([file](QFileDialog* dialog) {
        QDialog* asDialog = dialog;  // accept() and reject() are public only as a QDialog
        if (file.empty())
            return asDialog->reject();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            qFatal("The picture dialog has no file name field.");
        name->setText(PathToQString(file));
        asDialog->accept();
    });
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

ModalWait WhenProgressShows(std::function<void(QDialog&)> answer)
{
    auto poll = std::make_unique<QTimer>();
    // The lambda takes the raw pointer because the unique_ptr moves into the ModalWait below. The
    // timer itself does not move, and destroying it drops the connection too.
    QObject::connect(poll.get(), &QTimer::timeout, [poll = poll.get(), answer = std::move(answer)] {
        auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible() || progress->objectName() != "readingProgress")
            return;
        // Stopped first, since an event loop run by the answer would otherwise let the timer fire
        // again.
        poll->stop();
        answer(*progress);
    });
    poll->start(10);
    return ModalWait(std::move(poll));
}

namespace {

// The text of the first box that `action` raised, closed, if it raised one.
std::optional<QString> BoxTextOf(const std::function<void()>& action)
{
    // No value means no box, which is not the same as a box with empty text: BoxOpenedDuring tells
    // the two apart, ErrorBoxOf gives "" for both.
    std::optional<QString> text;
    const ModalWait wait = WhenModalOpens<QMessageBox>([&text](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    action();
    // A box that the action only queued opens here, while the wait still polls.
    RunPendingEvents();
    return text;
}

} // namespace

bool BoxOpenedDuring(const std::function<void()>& action)
{
    return BoxTextOf(action).has_value();
}

QString ErrorBoxOf(const std::function<void()>& action)
{
    return BoxTextOf(action).value_or(QString());
}

LatchedReader::LatchedReader(std::string heldName, int heldAtCheck, Stops stops)
    : heldName_(std::move(heldName)), heldAtCheck_(heldAtCheck), stops_(stops)
{
}

LatchedReader::~LatchedReader()
{
    {
        const std::lock_guard lock(mutex_);
        // Frees a held reading even under Stops::Ignored. The mutex is let go before the wait
        // below, because the reading needs it to leave Hold.
        ending_ = true;
    }
    changed_.notify_all();
    if (!QTest::qWaitFor([] { return BackgroundReading::Running() == 0; }, 20000))
        qFatal("A reading did not end.");
}

PictureReader LatchedReader::Reader()
{
    return [this](const String& fileName, ReadingProgress& progress) { return Read(fileName, progress); };
}

void LatchedReader::Release()
{
    const std::lock_guard lock(mutex_);
    // Stays set, so a held file read again later passes through Hold without waiting.
    released_ = true;
    changed_.notify_all();
}

bool LatchedReader::Holding() const
{
    const std::lock_guard lock(mutex_);
    return holding_;
}

bool LatchedReader::SawTheStop() const
{
    const std::lock_guard lock(mutex_);
    return sawTheStop_;
}

std::vector<std::string> LatchedReader::Log() const
{
    const std::lock_guard lock(mutex_);
    return log_;
}

void LatchedReader::Note(const char* what, const std::string& name)
{
    const std::lock_guard lock(mutex_);
    // The brackets make a std::string first; adding what and " " directly would be adding two
    // pointers.
    log_.push_back(what + (" " + name));
}

// The held file's own reading, holding at its reader's n-th look at the stop.
class LatchedReader::HeldAtCheck final : public ReadingProgress {
public:
    HeldAtCheck(LatchedReader& latch, ReadingProgress& progress, std::string name)
        : latch_(latch), progress_(progress), name_(std::move(name))
    {
    }

    void Advanced(std::int64_t done, std::int64_t inAll) override { progress_.Advanced(done, inAll); }
    void Sized(std::int64_t pixels) override { progress_.Sized(pixels); }
    void Holding(std::int64_t bytes) override { progress_.Holding(bytes); }
    // Stopped and GaveUp both answer true, so a latch that is never released asks the reading to
    // stop instead of letting it go on.
    bool StopRequested() const override
    {
        // Called inside the decoding libraries: the stop is answered, never
        // thrown.
        if (++checks_ == latch_.heldAtCheck_ && latch_.Hold(progress_, name_) != Held::Released)
            return true;
        return progress_.StopRequested();
    }

private:
    LatchedReader& latch_;
    ReadingProgress& progress_;
    const std::string name_;
    // Mutable because StopRequested is const. With heldAtCheck_ at 3, the first two looks are
    // passed on, the third holds, and later ones are passed on again.
    mutable int checks_ = 0;
};

LatchedReader::Held LatchedReader::Hold(const ReadingProgress& progress, const std::string& name)
{
    std::unique_lock lock(mutex_);
    holding_ = true;
    // Fixed once before the loop, so repeated wakings do not lengthen the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released_) {
        // The loop tests released_ first, so a release and a stop found together count as a
        // release. The end of the latch is recorded as a stop too.
        if ((stops_ == Stops::Heeded && progress.StopRequested()) || ending_) {
            holding_ = false;
            sawTheStop_ = true;
            log_.push_back("stopped " + name);
            return Held::Stopped;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            holding_ = false;
            return Held::GaveUp;
        }
        // Sleeping lets go of the mutex, so Release and Holding can take it. The short timeout is
        // needed because a stop asked for through progress does not notify changed_.
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    holding_ = false;
    return Held::Released;
}

TBitmap LatchedReader::Read(const String& fileName, ReadingProgress& progress)
{
    // Only the last part of the path is compared and logged, so files of one name in different
    // folders count as the same.
    const std::string name = std::filesystem::path(fileName.str()).filename().string();
    Note("start", name);
    const bool isHeld = heldName_.empty() || name == heldName_;
    if (isHeld && heldAtCheck_ > 0) {
        HeldAtCheck latched(*this, progress, name);
        TBitmap bitmap = ReadPictureFile(fileName, latched);
        // Reached only when the reading returns a bitmap; one that throws leaves no "end" in the
        // log.
        Note("end", name);
        return bitmap;
    }
    if (isHeld) {
        try {
            const PictureInfo info = ReadPictureInfo(fileName);
            // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int
            // holds.
            progress.Sized(std::int64_t{info.Width} * info.Height);
        } catch (const Exception&) {
            // The reading that follows refuses it.
        }
        progress.Advanced(1, 2);
        const Held held = Hold(progress, name);
        // Hold has already logged the stop. It becomes an EAbort and giving up a plain Exception,
        // so a catcher can tell them apart.
        if (held == Held::Stopped)
            throw EAbort("The test's reading was stopped.");
        if (held == Held::GaveUp)
            throw Exception("The test's latch was never released.");
    }
    // A file that is not held comes straight here, a held one only after its release.
    TBitmap bitmap = ReadPictureFile(fileName, progress);
    Note("end", name);
    return bitmap;
}
