#include "QtBridge.h"

#include "Forms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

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

ImageView::ImageView(TPicture& picture, QWidget* parent) : QWidget(parent), picture_(picture)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageView::paintEvent(QPaintEvent* event)
{
    if (!picture_.HasBitmap())
        return;
    const TBitmap& bitmap = *picture_.GetBitmap();
    // Only the part inside the parent's frame is visible; a large picture is
    // never converted as a whole.
    const QRect insideParent = parentWidget()->contentsRect().translated(-pos());
    const QRect visible = event->rect() & insideParent & QRect(0, 0, bitmap.Width(), bitmap.Height());
    if (visible.isEmpty())
        return;
    const QImage rows(bitmap.ScanLine(visible.top()) + 3 * visible.left(), visible.width(), visible.height(),
                      bitmap.RowBytes(), QImage::Format_BGR888);
    QPainter(this).drawImage(visible.topLeft(), rows);
}
