/*
 * Runs the real program inside a test and answers the windows that would otherwise block it.
 * RunWindow queues the test's steps so that they execute within the program's own event loop. The
 * dialog helpers start a 10 ms timer before the action that opens a modal window, because that
 * action does not return until the nested loop has ended. LatchedReader stands in for the picture
 * reader and holds a reading at a known point, with its flags and log under one mutex so that test
 * and reading can be on different threads.
 */
#include "WindowTesting.h"

#include <BackgroundReading.h>
#include <Unit1.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <chrono>

void RunWindow(const std::function<void()>& steps)
{
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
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
    // Cleared so that nothing later in the process finds the destroyed form.
    Form1 = nullptr;
}

QWidget* Window()
{
    // Gives null while no such window exists, so ControlWidget and FocusedName, which use the
    // result directly, need a living form.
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

void RunPendingEvents()
{
    bool arrived = false;
    QObject sentinel;
    // WaitForMoreEvents sleeps when the queue is empty; the loop still ends, because this queued
    // call is bound to arrive.
    QMetaObject::invokeMethod(&sentinel, [&arrived] { arrived = true; }, Qt::QueuedConnection);
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void OpenThroughDialog(const std::filesystem::path& file)
{
    WhenModalOpens<QFileDialog>([file](QFileDialog* dialog) {
        QDialog* asDialog = dialog;  // accept() and reject() are public only as a QDialog
        if (file.empty())
            return asDialog->reject();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            qFatal("The picture dialog has no file name field.");
        name->setText(QString::fromStdString(file.string()));
        asDialog->accept();
    });
    QTest::mouseClick(ControlWidget("ButtonOpen"), Qt::LeftButton);
}

void WhenProgressShows(std::function<void(QDialog&)> answer)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The object name tells this dialog from other modal ones, such as the file dialog before
        // it, which the poll lets pass.
        if (!progress || !progress->isVisible() || progress->objectName() != "readingProgress")
            return;
        // Stopped before the answer, which may run a nested loop where another tick would answer a
        // second time.
        poll->stop();
        poll->deleteLater();
        answer(*progress);
    });
    poll->start(10);
}

bool BoxOpenedDuring(const std::function<void()>& action)
{
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            opened = true;
            box->accept();
        }
    });
    poll.start(10);
    action();
    // Lets a box count that comes from an event the action only posted.
    RunPendingEvents();
    return opened;
}

QString ErrorBoxOf(const std::function<void()>& action)
{
    QString text;
    bool shown = false;
    WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        shown = true;
        box->accept();
    });
    action();
    RunPendingEvents();
    return shown ? text : QString();
}

LatchedReader::LatchedReader(std::string heldName) : heldName_(std::move(heldName))
{
    ReadPicturesThrough([this](const String& fileName, ReadingProgress& progress) { return Read(fileName, progress); });
}

LatchedReader::~LatchedReader()
{
    // The installed reader captures `this`, so it has to be replaced before the object goes.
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

// Takes the mutex itself, so code that already holds it must append to log_ directly, as the stop
// branch in Read does.
void LatchedReader::Note(const char* what, const std::string& name)
{
    const std::lock_guard lock(mutex_);
    log_.push_back(what + (" " + name));
}

TBitmap LatchedReader::Read(const String& fileName, ReadingProgress& progress)
{
    const std::string name = std::filesystem::path(fileName.str()).filename().string();
    Note("start", name);
    // An empty heldName_ holds each reading; otherwise only the file of that name is held,
    // whatever its folder.
    if (heldName_.empty() || name == heldName_) {
        progress.Advanced(1, 2);
        std::unique_lock lock(mutex_);
        holding_ = true;
        // Bounds the hold, so that a test that never calls Release gets an exception after ten
        // seconds and does not hang.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released_) {
            if (progress.StopRequested()) {
                holding_ = false;
                sawTheStop_ = true;
                log_.push_back("stopped " + name);
                throw EAbort("The test's reading was stopped.");
            }
            if (std::chrono::steady_clock::now() > giveUp)
                throw Exception("The test's latch was never released.");
            // The wait is timed because a stop request does not notify changed_: the 5 ms timeout
            // gets StopRequested asked again. Waiting also frees the mutex, which lets Release and
            // Holding in.
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        holding_ = false;
    }
    // The lock's scope has ended, so the actual reading runs with the mutex free.
    TBitmap bitmap = ReadPictureFile(fileName, progress);
    Note("end", name);
    return bitmap;
}
