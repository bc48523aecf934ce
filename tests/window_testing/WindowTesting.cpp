/*
 * Runs the application's window under a test and operates it with simulated clicks and keys.
 * RunWindow creates the form, queues the test's steps for the event loop and deletes the form when
 * the loop ends. Helpers that answer a box or dialog set up their ModalWait before the action that
 * opens it, because the answer has to come while that action is still under way. LatchedReader
 * puts itself in the path of picture reading and holds a chosen file until it is released or
 * stopped; its mutex guards the state it shares with the test.
 */
#include "WindowTesting.h"

#include <BackgroundReading.h>
#include <Unit1.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <optional>

void RunWindow(const std::function<void()>& steps, const std::function<void()>& beforeRun)
{
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    if (beforeRun)
        beforeRun();
    // Fires once Run has started the loop. `steps` can be captured by reference because this
    // function stays in Run until the loop ends.
    QTimer::singleShot(0, [&steps] {
        // Keys reach a window, and its accelerators answer, once it is active.
        if (!QTest::qWaitForWindowActive(Window()))
            qFatal("The window did not become active.");
        steps();
        // The steps may have closed the window already; if not, closing it here lets Run return.
        if (Window()->isVisible())
            Window()->close();
    });
    Application->Run();
    delete Form1;
    Form1 = nullptr;
}

// Gives nullptr while no form exists. FocusedName and the key helpers use the result unchecked, so
// they belong inside RunWindow's steps.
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

// Presses the letter first and Alt+X second: once the later click has arrived, one caused by the
// earlier key would have arrived too. ButtonExit must be enabled and still carry its accelerator.
void PressAcceleratorAndWaitOutItsClick(Qt::Key letter)
{
    // Keys reach the accelerators only while the window is active, and the
    // offscreen platform activates no window when a dialog closes.
    Window()->activateWindow();
    if (!QTest::qWaitForWindowActive(Window()))
        qFatal("The window did not become active.");
    TButton* witness = Form1->ButtonExit;
    // Kept to be put back after the wait; left in place, it would end the process when Alt+X
    // clicks.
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
    // Queued behind the events already posted, so its arrival means they have been handled. It
    // also gives the waiting loop below something to wake for.
    QMetaObject::invokeMethod(&sentinel, [&arrived] { arrived = true; }, Qt::QueuedConnection);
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
    const ModalWait wait = WhenModalOpens<QFileDialog>([file](QFileDialog* dialog) {
        QDialog* asDialog = dialog;  // accept() and reject() are public only as a QDialog
        // An empty path stands for cancelling the dialog.
        if (file.empty())
            return asDialog->reject();
        // The object name of the field in Qt's own file dialog; a native dialog has no such child.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            qFatal("The picture dialog has no file name field.");
        name->setText(QString::fromStdString(file.string()));
        asDialog->accept();
    });
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

ModalWait WhenProgressShows(std::function<void(QDialog&)> answer)
{
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [poll = poll.get(), answer = std::move(answer)] {
        auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible() || progress->objectName() != "readingProgress")
            return;
        // Stopped first, so that an event loop run inside `answer` cannot call it a second time.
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
    // Keeps "no box" apart from a box with empty text. BoxOpenedDuring relies on the difference,
    // while ErrorBoxOf turns both into an empty string.
    std::optional<QString> text;
    const ModalWait wait = WhenModalOpens<QMessageBox>([&text](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    action();
    // Gives a box that a queued event raises after `action` has returned the chance to open while
    // the wait still exists.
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

LatchedReader::LatchedReader(std::string heldName) : heldName_(std::move(heldName))
{
    // The installed function holds `this`, so the destructor has to take it out again.
    ReadPicturesThrough([this](const String& fileName, ReadingProgress& progress) { return Read(fileName, progress); });
}

LatchedReader::~LatchedReader()
{
    ReadPicturesThrough({});
}

void LatchedReader::Release()
{
    const std::lock_guard lock(mutex_);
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
    log_.push_back(what + (" " + name));
}

TBitmap LatchedReader::Read(const String& fileName, ReadingProgress& progress)
{
    const std::string name = std::filesystem::path(fileName.str()).filename().string();
    Note("start", name);
    // An empty held name holds every file.
    if (heldName_.empty() || name == heldName_) {
        progress.Advanced(1, 2);
        std::unique_lock lock(mutex_);
        holding_ = true;
        // Keeps a forgotten Release from hanging the test: after 10 seconds the reading fails
        // instead.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released_) {
            if (progress.StopRequested()) {
                holding_ = false;
                sawTheStop_ = true;
                // Written directly because Note would lock the mutex that is already held here. A
                // stopped reading logs "start" and "stopped" but no "end".
                log_.push_back("stopped " + name);
                throw EAbort("The test's reading was stopped.");
            }
            if (std::chrono::steady_clock::now() > giveUp)
                throw Exception("The test's latch was never released.");
            // Waiting gives up the lock, so Release and the getters can get in. The 5 ms limit is
            // for stop requests, which do not notify changed_.
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        holding_ = false;
    }
    // The real reading starts after the lock is gone, so the getters do not wait for it.
    TBitmap bitmap = ReadPictureFile(fileName, progress);
    Note("end", name);
    return bitmap;
}
