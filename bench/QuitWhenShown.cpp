// Linked into a Qt Widgets program, ends it as soon as its first window is
// shown: once that window has been painted, it is closed, as a person would
// close it, and the program ends as it does then. The start-up comparison
// (scripts/startup-bench) times such programs from start to end.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace {

class QuitWhenShown : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && widget && widget->isWindow()) {
            qApp->removeEventFilter(this);
            // After the paint, so that the window is shown in full.
            QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
        }
        return false;
    }
};

// Runs as the program's application object is made, whenever that is.
void Install()
{
    qApp->installEventFilter(new QuitWhenShown);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
