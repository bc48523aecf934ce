/*
 * Turns mouse, wheel and key input into moves and zooms of a surface, and holds the zoom and
 * centre that observers share. Input handlers call the surface, not the shared state. That state
 * is stored first and announced afterwards, so an observer that reads it back finds the new
 * values. Partial wheel turns and the last drag point are kept between events.
 */
#include "Navigation.h"

#include "QtBridge.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

Navigation::Navigation(std::function<int(int)> zoomRange) : zoomRange_(std::move(zoomRange)) {}

void Navigation::SetZoomRange(std::function<int(int)> zoomRange)
{
    // The current zoom is not fitted to the new range here; the next zoom or move does that, since
    // both pass through the range.
    zoomRange_ = std::move(zoomRange);
}

void Navigation::ZoomBy(int steps, QPointF centre)
{
    // Observers hear the steps asked for, even where the range held the zoom back, so a widget
    // with a scale of its own can still follow them.
    zoom_ = zoomRange_(zoom_ + steps);
    centre_ = centre;
    observers_.Tell({steps, false});
}

void Navigation::Reset(int zoom, QPointF centre)
{
    // Taken as given, without asking the range.
    zoom_ = zoom;
    centre_ = centre;
    observers_.Tell({0, true});
}

void Navigation::Observe(const void* owner, Observer observer)
{
    observers_.Add(owner, std::move(observer));
}

void Navigation::Forget(const void* owner)
{
    observers_.Forget(owner);
}

int ZoomWheel::Turn(int angle)
{
    // With 40 left over, a turn of -50 drops the 40 and leaves -50. An angle of 0 also drops a
    // positive remainder.
    if ((angle > 0) != (angle_ > 0))
        angle_ = 0;
    angle_ += angle;
    // Division rounds towards zero: 80 and then 80 give one step and leave 40.
    const int steps = angle_ / 120;
    angle_ -= 120 * steps;
    return steps;
}

QPoint WheelMovement(const QWheelEvent& event, QSize page)
{
    QPoint movement = event.pixelDelta();
    // Without a pixel delta the angle counts: 120 over a page 600 high gives 120 * 600 / 3 / 120 =
    // 200 pixels. Multiplying first keeps small turns from rounding to nothing.
    if (movement.isNull())
        movement = {event.angleDelta().x() * page.width() / 3 / 120, event.angleDelta().y() * page.height() / 3 / 120};
    if (event.modifiers() & Qt::ShiftModifier && movement.x() == 0)
        movement = {movement.y(), 0};
    return movement;
}

PointerNavigation::PointerNavigation(QWidget& widget, NavigatedSurface& surface) : widget_(widget), surface_(surface)
{
}

bool PointerNavigation::Press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !surface_.Movable())
        return false;
    dragFrom_ = event.position().toPoint();
    UpdateCursor();
    return true;
}

bool PointerNavigation::Move(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    if (dragFrom_) {
        // The delta runs against the pointer: from x 100 to 110 it is -10. The start then follows
        // the pointer even if the surface could go no further, so dragging back takes effect at
        // once.
        surface_.MoveBy(*dragFrom_ - point);
        dragFrom_ = point;
    }
    surface_.PointerAt(point, event.globalPosition().toPoint());
    return true;
}

bool PointerNavigation::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !dragFrom_)
        return false;
    dragFrom_.reset();
    UpdateCursor();
    return true;
}

bool PointerNavigation::DoubleClick(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const QPoint point = event.position().toPoint();
    Dispatch([&] { surface_.ToggleFit(point); });
    // After the toggle, so that the reading matches the new scale.
    surface_.PointerAt(point, event.globalPosition().toPoint());
    return true;
}

bool PointerNavigation::Wheel(const QWheelEvent& event)
{
    const QPoint point = event.position().toPoint();
    if (event.modifiers() & Qt::ControlModifier) {
        const QPoint angle = event.angleDelta();
        // Ctrl takes the event even when the turn completes no step.
        if (const int steps = wheel_.Turn(angle.y() != 0 ? angle.y() : angle.x()))
            Dispatch([&] { surface_.ZoomBy(steps, point); });
    } else if (surface_.Movable()) {
        // Turning the wheel towards oneself shows more of the pictures' bottom.
        surface_.MoveBy(-WheelMovement(event, surface_.PageAt(point)));
    } else {
        return false;
    }
    surface_.PointerAt(point, event.globalPosition().toPoint());
    return true;
}

void PointerNavigation::UpdateCursor()
{
    if (dragFrom_)
        widget_.setCursor(Qt::ClosedHandCursor);
    else if (surface_.Movable())
        widget_.setCursor(Qt::OpenHandCursor);
    else
        widget_.unsetCursor();
}

void ListenToZoomKeys(QWidget& window, const QObject& context, const std::function<NavigatedSurface*()>& surface)
{
    const auto listen = [&](QKeySequence keys, void (*action)(NavigatedSurface&)) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        // Copies are captured because the connection outlives this call. The surface is looked up
        // at each key press, and null means nothing to zoom.
        QObject::connect(shortcut, &QShortcut::activated, &context, [surface, action] {
            if (NavigatedSurface* shown = surface())
                Dispatch([&] { action(*shown); });
        });
    };
    const auto enlarge = [](NavigatedSurface& shown) { shown.ZoomBy(1, std::nullopt); };
    listen(QKeySequence(Qt::Key_Plus), enlarge);
    listen(QKeySequence(Qt::Key_Equal), enlarge);
    listen(QKeySequence(Qt::Key_Minus), [](NavigatedSurface& shown) { shown.ZoomBy(-1, std::nullopt); });
    listen(QKeySequence(Qt::CTRL | Qt::Key_0), [](NavigatedSurface& shown) { shown.ToggleFit(std::nullopt); });
}
