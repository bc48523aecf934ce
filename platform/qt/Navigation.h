#pragma once

// Where the views and the comparison window look, and the mouse and keys
// that move and zoom them, for the framework's own sources only.

#include "Listeners.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QObject;
class QWheelEvent;
class QWidget;

// The scale and the picture point at the middle that every widget showing the
// pictures observes. The scale is the views' zoom (see ZoomedPicture.h); a
// widget of another size, such as the comparison window, zooms by the same
// steps from a scale of its own, each within its own scales. The one who
// moves or zooms sets the centre as far as its own pictures' edges allow,
// and each widget shows it as far as its own do.
class Navigation {
public:
    // The views' zoom is kept within the scales that `zoomRange` gives for a
    // wanted zoom.
    explicit Navigation(std::function<int(int wanted)> zoomRange);
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // The scales from now on, as when one who gave the first goes first.
    void SetZoomRange(std::function<int(int wanted)> zoomRange);

    int Zoom() const { return zoom_; }
    QPointF Centre() const { return centre_; }

    // Zooms `steps` steps with `centre` at the middle, and tells every
    // observer of the steps.
    void ZoomBy(int steps, QPointF centre);
    // The same without a zoom.
    void MoveTo(QPointF centre) { ZoomBy(0, centre); }
    // A new picture: the views' scale `zoom` about `centre`; the observers
    // hear of it as of a new picture, not as of steps.
    void Reset(int zoom, QPointF centre);

    // What an observer hears: a zoom of `steps` steps or a move, or a new
    // picture.
    struct Change {
        int steps = 0;
        bool newPicture = false;
    };
    using Observer = std::function<void(Change)>;
    // The observer hears of every change while `owner` lives; the owner is
    // destroyed before the navigation or forgets itself first.
    void Observe(const void* owner, Observer observer);
    void Forget(const void* owner);

private:
    std::function<int(int)> zoomRange_;
    int zoom_ = 0;
    QPointF centre_;
    Listeners<Change> observers_;
};

// What a widget that shows the pictures does when the mouse or the keys ask
// it to move or zoom; its points are the widget's own.
class NavigatedSurface {
public:
    // Whether a drag or the wheel would move what it shows.
    virtual bool Movable() const = 0;
    // Moves what it shows by `delta` screen pixels: dragging right shows more
    // of the pictures' left.
    virtual void MoveBy(QPoint delta) = 0;
    // Zooms `steps` steps keeping the picture point under `anchor` where it
    // is; without one, the point at the middle.
    virtual void ZoomBy(int steps, std::optional<QPoint> anchor) = 0;
    // At the fit scale, 1:1; at any other, the fit scale.
    virtual void ToggleFit(std::optional<QPoint> anchor) = 0;
    // The size of what a turn of the wheel at `point` moves a third of.
    virtual QSize PageAt(QPoint point) const = 0;
    // The pointer is at `point` (`global` on the screen), the pictures under
    // it moved or zoomed: the reading follows.
    virtual void PointerAt(QPoint point, QPoint global) = 0;

protected:
    ~NavigatedSurface() = default;
};

// Turns of the wheel with Ctrl, in eighths of a degree, added up into zoom
// steps of 120 each, away from oneself enlarging.
class ZoomWheel {
public:
    // The whole steps that `angle` completes; a turn the other way starts
    // afresh.
    int Turn(int angle);
    void Reset() { angle_ = 0; }

private:
    int angle_ = 0;
};

// The mouse over a surface: a drag with the left button moves it, the wheel
// moves it (with Shift sideways), Ctrl with the wheel zooms about the
// pointer, a double click goes between the fit scale and 1:1. The hand shows
// where a drag would move it. Each handler says whether it took the event;
// one it leaves goes to the widget's parent.
class PointerNavigation {
public:
    PointerNavigation(QWidget& widget, NavigatedSurface& surface);

    bool Press(const QMouseEvent& event);
    bool Move(const QMouseEvent& event);
    bool Release(const QMouseEvent& event);
    bool DoubleClick(const QMouseEvent& event);
    bool Wheel(const QWheelEvent& event);
    // The hand as the surface now is.
    void UpdateCursor();
    void ResetWheel() { wheel_.Reset(); }

private:
    QWidget& widget_;
    NavigatedSurface& surface_;
    ZoomWheel wheel_;
    // Where the last drag event was while the left button is held.
    std::optional<QPoint> dragFrom_;
};

// The keys that zoom `surface` about its middle wherever the focus is in
// `window`: +, = and - by a step, Ctrl+0 between the fit scale and 1:1. Keys
// that no caption's accelerator takes and that a focused button ignores; a
// shortcut of the window leaves the focus where it is. They go with
// `context`.
void ListenToZoomKeys(QWidget& window, const QObject& context, const std::function<NavigatedSurface*()>& surface);

// Screen pixels a picture moves for a wheel turn over a part `page` large: a
// third of it a notch (120 eighths of a degree), or what a touchpad gives in
// pixels; with Shift, a wheel without a horizontal axis moves it sideways.
QPoint WheelMovement(const QWheelEvent& event, QSize page);
