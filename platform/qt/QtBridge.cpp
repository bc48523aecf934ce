#include "QtBridge.h"

#include "Forms.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <new>

QString ToQString(const String& text)
{
    return QString::fromLocal8Bit(text.str().data(), static_cast<qsizetype>(text.str().size()));
}

String FromQString(const QString& text)
{
    return String(text.toLocal8Bit().toStdString());
}

bool Dispatch(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        // Stopped by the user, who needs no box to be told so.
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (const std::bad_alloc&) {
        Application->ShowException(EOutOfMemory(
            "Out of memory: the last command needed more memory than the system could give. "
            "Close other programs, or choose a smaller picture, and try again."));
    } catch (...) {
        Application->ShowException(Exception("The last command stopped on an error of an unknown kind."));
    }
    return false;
}

QWidget* WidgetOf(const TControl& control)
{
    return control.widget_;
}

void Place(QWidget* widget, const TControlDescription& description)
{
    widget->setObjectName(QString::fromLatin1(description.Name));
    widget->setGeometry(description.Left, description.Top, description.Width, description.Height);
    widget->setEnabled(description.Enabled);
    if (*description.AccessibleName)
        widget->setAccessibleName(QString::fromUtf8(description.AccessibleName));
}

void KeepOnScreen(QWidget& window, QSize size)
{
    const QRect frame = window.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frameSize = frame.size() + size - window.size();
    const ScreenPoint place = PlaceOnScreen({frame.left(), frame.top()}, frameSize.width(), frameSize.height(),
                                            {area.left(), area.top(), area.width(), area.height()});
    window.move(place.Left, place.Top);
}

FormWidget::FormWidget(TForm& form) : form_(form) {}

bool FormWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        form_.Activated();
    else if (event->type() == QEvent::WindowDeactivate)
        form_.Deactivated();
    return QWidget::event(event);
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
