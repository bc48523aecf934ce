#include "ProgressWindow.h"

#include "BackgroundReading.h"
#include "BusyCursor.h"
#include "PictureChecks.h"
#include "PosixFile.h"
#include "QtBridge.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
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

// The file's name, the bar and Cancel. It shows itself once the reading has
// taken kShowAfterMs; Cancel, Escape and its close button stop the reading
// and call `cancelled` at once, without waiting for the reader to stop.
class ProgressWindow : public QDialog {
public:
    ProgressWindow(const String& fileName, BackgroundReading& reading, QWidget* parent,
                   std::function<void()> cancelled)
        : QDialog(parent), reading_(reading), cancelled_(std::move(cancelled))
    {
        setObjectName(QStringLiteral("readingProgress"));
        setWindowTitle(tr("Opening a picture"));
        setWindowModality(Qt::ApplicationModal);
        const QString path = QFile::decodeName(fileName.c_str());
        name_->setObjectName(QStringLiteral("readingName"));
        name_->setTextFormat(Qt::PlainText);
        name_->setFixedWidth(kNameWidth);
        name_->setText(name_->fontMetrics().elidedText(tr("Reading %1").arg(QFileInfo(path).fileName()),
                                                      Qt::ElideMiddle, kNameWidth));
        name_->setToolTip(path);
        bar_->setObjectName(QStringLiteral("readingBar"));
        bar_->setRange(0, kBarSteps);
        bar_->setValue(0);
        cancel_->setObjectName(QStringLiteral("readingCancel"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(name_);
        layout->addWidget(bar_);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
        connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
        refresh_.start(kRefreshMs);
        QTimer::singleShot(kShowAfterMs, this, [this] {
            if (!reading_.Ended() && !reading_.Stopped())
                Appear();
        });
    }

    void reject() override
    {
        reading_.Stop();
        cancelled_();
    }

private:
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

    // A large picture's open shows the wait cursor from the moment its size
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

    void ShowShareDone() { bar_->setValue(static_cast<int>(reading_.DoneShare() * kBarSteps)); }

    BackgroundReading& reading_;
    std::function<void()> cancelled_;
    bool sized_ = false;
    QLabel* name_ = new QLabel(this);
    QProgressBar* bar_ = new QProgressBar(this);
    QPushButton* cancel_ = new QPushButton(tr("Cancel"), this);
    QTimer refresh_;
    std::optional<WaitCursorBehind> normalCursor_;
};

// The user's input, and a window's close asked by the window system.
bool IsHeldBack(QEvent::Type type)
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
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// While it lives, the user's input goes to the progress window only, also
// before that window shows and while it is stopping: the rest is dropped, not
// kept for later. Escape anywhere cancels.
class InputHeldBack : public QObject {
public:
    explicit InputHeldBack(ProgressWindow& window) : window_(window) { qApp->installEventFilter(this); }
    ~InputHeldBack() override { qApp->removeEventFilter(this); }
    InputHeldBack(const InputHeldBack&) = delete;
    InputHeldBack& operator=(const InputHeldBack&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsHeldBack(event->type()) || InWindow(receiver))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            window_.reject();
        // A window asked to close stays open.
        event->ignore();
        return true;
    }

private:
    bool InWindow(QObject* receiver) const
    {
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() == &window_;
        if (auto* window = qobject_cast<QWindow*>(receiver))
            return window == window_.windowHandle();
        return false;
    }

    ProgressWindow& window_;
};

} // namespace

TBitmap ReadWithProgressWindow(const String& fileName)
{
    // Shared with the job, which frees it if the open lets the reading go.
    auto read = std::make_shared<TBitmap>();
    QEventLoop waiting;
    BackgroundReading reading([read, fileName, reader = ReaderForNewReading()](
                                  ReadingProgress& progress) { *read = reader(fileName, progress); },
                              [&waiting] { waiting.quit(); });
    {
        ProgressWindow window(fileName, reading, ProgramWindow(), [&waiting] { waiting.quit(); });
        const InputHeldBack heldBack(window);
        while (!reading.Ended() && !reading.Stopped()) {
            waiting.exec();
            // Left early, as the program ends: the reading is not wanted.
            if (!reading.Ended())
                reading.Stop();
        }
    }
    // A stopped reading is let go, ended or not.
    if (reading.Stopped())
        RefuseCancelled(fileName);
    reading.RethrowFailure();
    return std::move(*read);
}
