#include "ProgressWindow.h"

#include "BackgroundReading.h"
#include "BusyCursor.h"
#include "PictureChecks.h"
#include "PosixFile.h"
#include "QtBridge.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A reading shorter than this shows no window.
constexpr int kShowAfterMs = 500;
// The bar and the picture's size, once known, are looked at this often.
constexpr int kRefreshMs = 20;
constexpr int kBarSteps = 1000;
constexpr int kNameWidth = 320;

// The window the progress window shows over: the active one, else the
// first of the program's windows on show.
QWidget* ProgramWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() == Qt::Window)
            return window;
    return nullptr;
}

// The reading as a job that the progress window waits for. A stopped
// reading is let go: for the wait it has ended, whether its thread has or
// not, so that a read the system keeps blocked never holds the window.
class ReadingWait : public ProgressWait {
public:
    bool Ended() const override { return reading->Ended() || reading->Stopped(); }
    bool Stopped() const override { return reading->Stopped(); }
    void Stop() override { reading->Stop(); }
    double DoneShare() const override { return reading->DoneShare(); }
    std::int64_t Pixels() const override { return reading->Pixels(); }

    BackgroundReading* reading = nullptr;
};

// What the job is, the bar and Cancel. It shows itself once the job has
// taken kShowAfterMs; Cancel, Escape and its close button stop the job, and
// it stays on show until the job has stopped.
class ProgressWindow : public QDialog {
public:
    ProgressWindow(const String& title, const String& text, const String& detail, ProgressWait& job,
                   QWidget* parent, Appearing appearing)
        : QDialog(parent), reading_(job), mayAppear_(appearing == Appearing::AfterHalfASecond)
    {
        started_.start();
        setObjectName(QStringLiteral("readingProgress"));
        setWindowTitle(ToQString(title));
        setWindowModality(Qt::ApplicationModal);
        const QString whole = ToQString(text);
        name_->setObjectName(QStringLiteral("readingName"));
        name_->setTextFormat(Qt::PlainText);
        name_->setFixedWidth(kNameWidth);
        name_->setText(name_->fontMetrics().elidedText(whole, Qt::ElideMiddle, kNameWidth));
        name_->setToolTip(ToQString(detail));
        bar_->setObjectName(QStringLiteral("readingBar"));
        // A job that cannot tell its share shows a busy bar.
        if (reading_.DoneShare() < 0)
            bar_->setRange(0, 0);
        else
            bar_->setRange(0, kBarSteps);
        bar_->setValue(0);
        cancel_->setObjectName(QStringLiteral("readingCancel"));
        ClickedByEnter(*cancel_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(name_);
        layout->addWidget(bar_);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
        connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
        refresh_.start(kRefreshMs);
        QTimer::singleShot(kShowAfterMs, this, [this] { AppearIfStillAtWork(); });
    }

    void LetAppear()
    {
        if (mayAppear_)
            return;
        mayAppear_ = true;
        QTimer::singleShot(std::max<qint64>(0, kShowAfterMs - started_.elapsed()), this,
                           [this] { AppearIfStillAtWork(); });
    }

    void reject() override
    {
        reading_.Stop();
        cancel_->setEnabled(false);
        name_->setText(tr("Stopping…"));
        // A job let go on its stop has ended by now.
        if (reading_.Ended())
            reading_.Wake();
    }

private:
    void AppearIfStillAtWork()
    {
        if (mayAppear_ && !isVisible() && !reading_.Ended() && !reading_.Stopped())
            Appear();
    }

    void Appear()
    {
        normalCursor_.emplace(*this);
        ShowShareDone();
        show();
        // Escape and the keyboard reach it even where no window manager hands
        // the focus to a new window.
        activateWindow();
    }

    void Refresh()
    {
        if (isVisible())
            ShowShareDone();
        if (!sized_ && reading_.Pixels() > 0)
            TakeTheSize();
    }

    // A large picture's job shows the wait cursor from the moment its size
    // is known, behind this window if it shows.
    void TakeTheSize()
    {
        sized_ = true;
        const bool shown = normalCursor_.has_value();
        normalCursor_.reset();
        BusyStep::GoesOnWith(reading_.Pixels());
        if (shown)
            normalCursor_.emplace(*this);
    }

    void ShowShareDone()
    {
        if (bar_->maximum() > 0)
            bar_->setValue(static_cast<int>(reading_.DoneShare() * kBarSteps));
    }

    ProgressWait& reading_;
    bool mayAppear_;
    QElapsedTimer started_;
    bool sized_ = false;
    QLabel* name_ = new QLabel(this);
    QProgressBar* bar_ = new QProgressBar(this);
    QPushButton* cancel_ = new QPushButton(tr("Cancel"), this);
    QTimer refresh_;
    std::optional<WaitCursorBehind> normalCursor_;
};

// What becomes of a window's close asked by the window system, or by a
// stop signal, while input is held back.
enum class Closes { HeldBack, Through };

// The user's input, and a window's close where `closes` holds it back.
bool IsHeldBack(QEvent::Type type, Closes closes)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        return closes == Closes::HeldBack;
    default:
        return false;
    }
}

// While it lives, the user's input goes to the progress window only, also
// before that window shows and while it is stopping: the rest is dropped, not
// kept for later. Escape anywhere cancels.
class InputHeldBack : public QObject {
public:
    InputHeldBack(ProgressWindow& window, Closes closes, HeldInput held)
        : window_(window), closes_(closes), held_(held)
    {
        qApp->installEventFilter(this);
    }
    ~InputHeldBack() override { qApp->removeEventFilter(this); }
    InputHeldBack(const InputHeldBack&) = delete;
    InputHeldBack& operator=(const InputHeldBack&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsHeldBack(event->type(), closes_) || InWindow(receiver))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            window_.reject();
        // A window asked to close stays open.
        event->ignore();
        return true;
    }

private:
    // In the progress window, or in a window whose input goes through.
    bool InWindow(QObject* receiver) const
    {
        const auto passes = [this](const QWidget* window) {
            return window == &window_ || (held_ == HeldInput::ButTuning && window && IsTuningWindow(*window));
        };
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return passes(widget->window());
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            if (window == window_.windowHandle())
                return true;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == window)
                    return passes(top);
        }
        return false;
    }

    ProgressWindow& window_;
    const Closes closes_;
    const HeldInput held_;
};

} // namespace

class ProgressShown::Shown {
public:
    Shown(ProgressWait& job, const String& title, const String& text, const String& detail, Closes closes,
          HeldInput held = HeldInput::All, Appearing appearing = Appearing::AfterHalfASecond)
        : window_(new ProgressWindow(title, text, detail, job, ProgramWindow(), appearing)),
          heldBack_(*window_, closes, held)
    {
    }
    void LetAppear()
    {
        if (window_)
            window_->LetAppear();
    }
    // The window over which it shows may have gone first, and taken it along.
    ~Shown() { delete window_.data(); }
    void MarkAsHoldingNoLoop() { ::MarkAsHoldingNoLoop(*window_); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    QPointer<ProgressWindow> window_;
    InputHeldBack heldBack_;
};

ProgressShown::ProgressShown(ProgressWait& job, const String& title, const String& text, const String& detail,
                             HeldInput held, Appearing appearing)
    : shown_(std::make_unique<Shown>(job, title, text, detail, Closes::Through, held, appearing))
{
    shown_->MarkAsHoldingNoLoop();
}

void ProgressShown::LetAppear()
{
    shown_->LetAppear();
}

ProgressShown::~ProgressShown() = default;

void WaitShowingProgress(ProgressWait& job, const String& title, const String& text, const String& detail)
{
    QEventLoop waiting;
    job.wake_ = [&waiting] { waiting.quit(); };
    {
        const ProgressShown::Shown shown(job, title, text, detail, Closes::HeldBack);
        while (!job.Ended()) {
            waiting.exec();
            // Left early, as the program ends: the job is not wanted.
            if (!job.Ended())
                job.Stop();
        }
    }
    job.wake_ = nullptr;
}

TBitmap ReadWithProgressWindow(const String& fileName, const PictureReader& reader)
{
    // Shared with the job, which frees it if the open lets the reading go.
    auto read = std::make_shared<TBitmap>();
    ReadingWait job;
    BackgroundReading reading([read, fileName, reader](
                                  ReadingProgress& progress) { *read = reader(fileName, progress); },
                              [&job] { job.Wake(); });
    job.reading = &reading;
    const QString path = ToQString(fileName);
    WaitShowingProgress(job, "Opening a picture", "Reading " + FromQString(QFileInfo(path).fileName()),
                        FromQString(path));
    if (reading.Stopped())
        RefuseCancelled(fileName);
    reading.RethrowFailure();
    return std::move(*read);
}
