#pragma once

// The Qt side of a picture view, for the framework's own sources only.

#include "DrawnPicture.h"
#include "Graphics.h"
#include "Navigation.h"
#include "PointerReading.h"
#include "ViewGroup.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Draws a view's picture straight from the bitmap's memory, at its group's
// scale and position: pixel squares above 1:1, area means below it. The
// widget keeps its place in the panel and reports the picture's size; of a
// picture larger than the panel's inside at that scale it draws the part at
// the group's position, which a drag with the left button or the wheel
// moves, and Ctrl with the wheel zooms. Resting the pointer on it reads the
// pixel there in every view of the group.
class ImageView : public QWidget, private NavigatedSurface {
public:
    ImageView(TPicture& picture, QWidget* parent);
    ~ImageView() override;

    // The view looks at the same part of its picture as the group's other
    // views, at the same scale; `label` names its values in the pointer's
    // reading. The group's keys work anywhere in the view's window.
    void Join(const std::shared_ptr<ViewGroup>& group, const std::string& label);

    // The picture's bitmap changed through its own operations: the view takes
    // its size, and the group shows the pictures 1:1 from their top-left
    // corners again.
    void PictureChanged();
    // Pixels were written through ScanLine: the view repaints at once, at the
    // same scale and place.
    void PixelsChanged();

    // The picture's width and height, whatever the scale; the widget itself
    // is at least as large as the panel's inside, so that an enlarged small
    // picture fills it.
    QSize PictureSize() const;

    // Pixels of the largest picture that a view inside `window` shows.
    static std::int64_t LargestPictureIn(const QWidget& window);

    // The picture as the view draws it, for others that draw it too.
    const std::shared_ptr<DrawnPicture>& Drawn() const { return drawn_; }
    // The pixel of the view's picture at `pixel`, under the view's label, if
    // the picture has it.
    std::optional<LabelledPixel> PixelValue(QPoint pixel) const;
    // How far the group's position may go at `zoom` before this view would
    // show past its picture's right or bottom edge.
    QPoint Limit(int zoom) const;
    // The zoom at which the whole picture fits the panel's inside, if there
    // is a picture.
    std::optional<int> FitZoom() const;
    // The part of the widget that the panel's inside shows, in the widget's
    // coordinates.
    QRect Shown() const;
    // Shows the group's scale and position.
    void Redraw();

    // What the group's keys zoom.
    NavigatedSurface& Surface() { return *this; }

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
    // NavigatedSurface, through the group.
    bool Movable() const override;
    void MoveBy(QPoint delta) override;
    void ZoomBy(int steps, std::optional<QPoint> anchor) override;
    void ToggleFit(std::optional<QPoint> anchor) override;
    QSize PageAt(QPoint point) const override;
    void PointerAt(QPoint point, QPoint global) override;

    // The picture's pixel drawn at the widget's point `point`.
    QPoint PixelUnder(QPoint point) const;
    // The group's position as far as this view follows it.
    QPoint Position() const;
    void ShowReading(QPoint point, QPoint globalPoint);

    TPicture& picture_;
    std::shared_ptr<DrawnPicture> drawn_;
    std::shared_ptr<ViewGroup> group_;
    std::string label_;
    // Invalid until the picture first changes: the design size stands.
    QSize pictureSize_;
    PointerNavigation pointer_;
};
