#pragma once

// Views kept in step, for the framework's own sources only.

#include "PointerReading.h"

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ComparisonWindow;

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
class ImageView;
class QWheelEvent;
class QWidget;

// Views that look at the same part of their pictures at the same scale. The
// position is the point of the zoomed pictures drawn at each view's top-left
// corner, in screen pixels. The first view shows the source, the second the
// result; F2 in their window opens the comparison window of the two, which
// keeps in step with them.
class ViewGroup : public std::enable_shared_from_this<ViewGroup> {
public:
    ViewGroup();
    ViewGroup(const ViewGroup&) = delete;
    ViewGroup& operator=(const ViewGroup&) = delete;

    void Add(ImageView* view);
    void Remove(ImageView* view);

    ImageView* Source() const;
    ImageView* Result() const;

    int Zoom() const { return zoom_; }
    QPoint Position() const { return position_; }
    // Moves the position by `delta`, no further than the views' pictures
    // reach, and redraws every view.
    void MoveBy(QPoint delta);
    // Zooms to `zoom`, within the scales from the one at which every picture
    // fits its view to 16 x, keeping the picture point under `anchor` (a
    // point of a view) where it is as far as the pictures' edges allow.
    void ZoomTo(int zoom, QPoint anchor);
    // A turn of the wheel with Ctrl, in eighths of a degree: each 120 added
    // up is one step, away from oneself enlarging.
    void TurnZoomWheel(int angle, QPoint anchor);
    // At the fit scale, 1:1; at any other, the fit scale.
    void ToggleFit(QPoint anchor);

    // The picture point at the middle of the views: of each axis on which the
    // zoomed pictures are smaller than the views, the pictures' middle.
    QPointF Centre() const;
    // Zooms `steps` steps within the views' scales and brings the picture
    // point `centre` to the middle of the views, as far as the pictures'
    // edges allow: the comparison window moved or zoomed.
    void Follow(int steps, QPointF centre);

    // A view's bitmap changed: the pictures show 1:1 from their top-left
    // corners, and the comparison window shows the new picture.
    void PictureChanged();
    // A view's pixels changed: the comparison window shows them.
    void PixelsChanged();

    // The pixel's values in each view whose picture has it, under the views'
    // labels.
    std::vector<LabelledPixel> Values(QPoint pixel) const;
    // The pointer's reading of `pixel` (PointerReading).
    std::string Reading(QPoint pixel) const;

    // Keys that zoom wherever the focus is in `window`, and F2; once per group.
    void ListenToKeys(QWidget& window);

    void PointerEntered(ImageView* view);
    void PointerLeft(ImageView* view);
    // The sign of which part of the pictures is in view shows while the
    // pointer is over a view and for a while after a move or zoom.
    bool ShowsWhereItIs() const;

private:
    std::optional<int> FitZoom() const;
    QPoint Limit(int zoom) const;
    // The position clamped to the views' pictures at `zoom`.
    QPoint Clamped(QPoint position, int zoom) const;
    // The middle of the views, in a view's coordinates.
    QPointF Middle() const;
    // Shows a new position or scale, and the sign of where it is; the
    // comparison window follows, zoomed `steps` steps.
    void Moved(int steps);
    void Redraw() const;
    // Opens the comparison window over `window`, or closes it.
    void ToggleComparison(QWidget& window);

    std::vector<ImageView*> views_;
    int zoom_ = 0;
    QPoint position_;
    ZoomWheel zoomWheel_;
    bool listensToKeys_ = false;
    ImageView* pointerOver_ = nullptr;
    QTimer signTimer_;
    // Owned by the views' window; closed, it is deleted and this becomes null.
    QPointer<ComparisonWindow> comparison_;
};

// Screen pixels a picture moves for a wheel turn over a view `view` large: a
// third of the view a notch (120 eighths of a degree), or what a touchpad
// gives in pixels; with Shift, a wheel without a horizontal axis moves it
// sideways.
QPoint WheelMovement(const QWheelEvent& event, QSize view);
