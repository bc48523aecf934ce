#pragma once

// The Qt side of a picture view, for the framework's own sources only.

#include "Graphics.h"
#include "PointerReading.h"
#include "ZoomedPicture.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ViewGroup;

// Draws a view's picture straight from the bitmap's memory, at its group's
// scale and position: pixel squares above 1:1, area means below it. The
// widget keeps its place in the panel and reports the picture's size; of a
// picture larger than the panel's inside at that scale it draws the part at
// the group's position, which a drag with the left button or the wheel
// moves, and Ctrl with the wheel zooms. Resting the pointer on it reads the
// pixel there in every view of the group.
class ImageView : public QWidget {
public:
    ImageView(TPicture& picture, QWidget* parent);
    ~ImageView() override;

    // The view looks at the same part of its picture as the group's other
    // views, at the same scale; `label` names its values in the pointer's
    // reading. The group's keys work anywhere in the view's window.
    void Join(const std::shared_ptr<ViewGroup>& group, const std::string& label);

    // The picture's bitmap changed through its own operations: the view takes
    // its size, and the group shows the pictures 1:1 from their top-left
    // corners again. Once the handler that changed it has ended, the view
    // makes its reduced copies of the new picture.
    void PictureChanged();
    // Pixels were written through ScanLine: the view remakes its reduced
    // copies of them and repaints at once, at the same scale and place.
    void PixelsChanged();

    // The picture's width and height, whatever the scale; the widget itself
    // is at least as large as the panel's inside, so that an enlarged small
    // picture fills it.
    QSize PictureSize() const;

    // Pixels of the largest picture that a view inside `window` shows.
    static std::int64_t LargestPictureIn(const QWidget& window);

    // The pixel of the view's picture at `pixel`, under the view's label, if
    // the picture has it.
    std::optional<LabelledPixel> PixelValue(QPoint pixel) const;
    // How far the group's position may go at `zoom` before this view would
    // show past its picture's right or bottom edge.
    QPoint Limit(int zoom) const;
    // The zoom at which the whole picture fits the panel's inside, if there
    // is a picture.
    std::optional<int> FitZoom() const;
    // Makes what drawing at `zoom` takes.
    void PrepareFor(int zoom);
    // The part of the widget that the panel's inside shows, in the widget's
    // coordinates.
    QRect Shown() const;
    // Shows the group's scale and position.
    void Redraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The picture's pixel drawn at the widget's point `point`.
    QPoint PixelUnder(QPoint point) const;
    // The group's position as far as this view follows it.
    QPoint Position() const;
    // The picture is larger than the panel's inside at the group's scale, so
    // it can be moved.
    bool Movable() const;
    void ShowReading(QPoint point, QPoint globalPoint);
    void UpdateCursor();
    // The copies down to the fit scale.
    void PrepareCopies();

    TPicture& picture_;
    std::shared_ptr<ViewGroup> group_;
    std::string label_;
    // Invalid until the picture first changes: the design size stands.
    QSize pictureSize_;
    ReducedCopies copies_;
    // Makes the copies of a new picture when the event loop next runs.
    QTimer copyTimer_;
    // Where the last drag event was, on the screen, while the left button is
    // held.
    std::optional<QPoint> dragFrom_;
};

// Views that look at the same part of their pictures at the same scale. The
// position is the point of the zoomed pictures drawn at each view's top-left
// corner, in screen pixels.
class ViewGroup : public std::enable_shared_from_this<ViewGroup> {
public:
    ViewGroup();

    void Add(ImageView* view);
    void Remove(ImageView* view);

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
    void ShowOneToOneAtTopLeft();

    // The pointer's reading of `pixel` (PointerReading).
    std::string Reading(QPoint pixel) const;

    // Keys that zoom wherever the focus is in `window`; once per group.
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
    // Shows a new position or scale, and the sign of where it is.
    void Moved();
    void Redraw() const;

    std::vector<ImageView*> views_;
    int zoom_ = 0;
    QPoint position_;
    // Wheel turns with Ctrl short of a step.
    int zoomAngle_ = 0;
    bool listensToKeys_ = false;
    ImageView* pointerOver_ = nullptr;
    QTimer signTimer_;
};
