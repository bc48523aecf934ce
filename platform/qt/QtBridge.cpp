#include "QtBridge.h"

#include "Forms.h"
#include "Warnings.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <optional>
#include <utility>

QString ToQString(const String& text)
{
    return QString::fromLocal8Bit(text.str().data(), static_cast<qsizetype>(text.str().size()));
}

String FromQString(const QString& text)
{
    return String(text.toLocal8Bit().toStdString());
}

namespace {

bool RunReportingErrors(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        // Stopped by the user, who needs no box to be told so.
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (...) {
        Application->ShowException(Exception(FailureMessage(std::current_exception())));
    }
    return false;
}

} // namespace

bool Dispatch(const std::function<void()>& handler) noexcept
{
    WarningScope scope;
    const bool completed = RunReportingErrors(handler);
    // Once the handler has ended, so that its command's own steps (a save's
    // confirmation) come first.
    for (const String& warning : scope.Take())
        Application->ShowWarning(warning);
    return completed;
}

QWidget* WidgetOf(const TControl& control)
{
    return control.widget_;
}

namespace {

bool IsEnter(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Clicks its button at Enter, which only reaches the button while it has the
// focus; the button owns it.
class EnterClicks : public QObject {
public:
    explicit EnterClicks(QPushButton& button) : QObject(&button), button_(button) { button.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !IsEnter(*static_cast<QKeyEvent*>(event)))
            return false;
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            button_.click();
        return true;
    }

private:
    QPushButton& button_;
};

// Takes the default away from the buttons of its box once the box's button
// box has given it, at the box's own show, which comes after its children's;
// the box owns it.
class NoDefaultButton : public QObject {
public:
    explicit NoDefaultButton(QDialog& box) : QObject(&box) { box.installEventFilter(this); }

protected:
    bool eventFilter(QObject* box, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            for (QPushButton* button : box->findChildren<QPushButton*>())
                button->setDefault(false);
        return false;
    }
};

} // namespace

void ClickedByEnter(QPushButton& button)
{
    // Else a focused button of a dialog becomes its default one.
    button.setAutoDefault(false);
    new EnterClicks(button);
}

void ButtonsClickedByEnter(QDialog& box)
{
    for (QPushButton* button : box.findChildren<QPushButton*>())
        ClickedByEnter(*button);
    new NoDefaultButton(box);
}

namespace {

// Gives its widget the hint as its tooltip while the widget is disabled, and
// none while it is enabled; the widget owns it.
class HintWhileDisabled : public QObject {
public:
    HintWhileDisabled(QWidget& widget, QString hint) : QObject(&widget), widget_(widget), hint_(std::move(hint))
    {
        widget.installEventFilter(this);
        Follow();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            Follow();
        return false;
    }

private:
    void Follow() { widget_.setToolTip(widget_.isEnabled() ? QString() : hint_); }

    QWidget& widget_;
    const QString hint_;
};

} // namespace

void Place(QWidget* widget, const TControlDescription& description)
{
    widget->setObjectName(QString::fromLatin1(description.Name));
    widget->setGeometry(description.Left, description.Top, description.Width, description.Height);
    widget->setEnabled(description.Enabled);
    if (*description.AccessibleName)
        widget->setAccessibleName(QString::fromUtf8(description.AccessibleName));
    if (*description.DisabledHint)
        new HintWhileDisabled(*widget, QString::fromUtf8(description.DisabledHint));
}

namespace {

struct FrameOnScreen {
    ScreenRect frame;
    ScreenRect area;  // of the screen the frame's top-left corner is on, without its panels and docks
};

// The frame of the top-level `window` as it would be around `size`, and where
// on its screen it may go; nothing without a screen.
std::optional<FrameOnScreen> FrameAndArea(const QWidget& window, QSize size)
{
    const QRect frame = window.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect area = screen->availableGeometry();
    const QSize frameSize = frame.size() + size - window.size();
    return FrameOnScreen{{frame.left(), frame.top(), frameSize.width(), frameSize.height()},
                         {area.left(), area.top(), area.width(), area.height()}};
}

} // namespace

void KeepOnScreen(QWidget& window, QSize size)
{
    if (const auto where = FrameAndArea(window, size)) {
        const ScreenPoint place = KeptInside(where->frame, where->area);
        window.move(place.Left, place.Top);
    }
}

FormWidget::FormWidget(TForm& form) : form_(form) {}

void FormWidget::ShowInPlace()
{
    if (const auto where = FrameAndArea(*this, size())) {
        const ScreenPoint place = placement_.BeforeShow(where->frame, where->area);
        move(place.Left, place.Top);
    }
    show();
    placement_.Shown();
    windowHandle()->installEventFilter(this);
}

bool FormWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        form_.Activated();
    else if (event->type() == QEvent::WindowDeactivate)
        form_.Deactivated();
    else if (event->type() == QEvent::Move)
        PlaceOnceFramed();
    return QWidget::event(event);
}

bool FormWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Exposes reach the window system's window, not the widget.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        PlaceOnceFramed();
    return QWidget::eventFilter(watched, event);
}

void FormWidget::PlaceOnceFramed()
{
    if (const auto where = FrameAndArea(*this, size()))
        if (const auto place = placement_.MovedOrExposed(where->frame, where->area))
            move(place->Left, place->Top);
}

void FormWidget::closeEvent(QCloseEvent* event)
{
    if (!form_.CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    form_.Closed();
}

namespace {

constexpr char kHoldsNoLoop[] = "piaskownicaHoldsNoLoop";
constexpr char kTunes[] = "piaskownicaTunes";

} // namespace

void MarkAsHoldingNoLoop(QWidget& window)
{
    window.setProperty(kHoldsNoLoop, true);
}

bool HoldsNoLoop(const QWidget& window)
{
    return window.property(kHoldsNoLoop).toBool();
}

void MarkAsTuningWindow(QWidget& window)
{
    window.setProperty(kTunes, true);
}

bool IsTuningWindow(const QWidget& window)
{
    return window.property(kTunes).toBool();
}
