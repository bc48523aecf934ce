#pragma once

// The comparison window, for the framework's own sources only.

#include "Comparison.h"
#include "ViewGroup.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A window of its own over the program's window, at 90 % of that window's
// screen, that shows the source and the result of a view group large: side by
// side, one at a time, or their difference (Comparison). It zooms and moves
// as the views do, and in step with them both ways; each new result shows as
// it appears. Closing it (F2, Escape) deletes it; it keeps nothing for the
// next time.
class ComparisonWindow : public QWidget {
public:
    ComparisonWindow(std::shared_ptr<ViewGroup> group, QWidget& mainWindow);

    // The views zoomed `steps` steps or moved: the window does the same, its
    // middle at picture point `centre`.
    void Follow(int steps, QPointF centre);
    // A new picture: its name in the title, shown whole at the window's fit
    // scale about the views' middle.
    void ShowNewPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The source's size, or the result's where there is no source.
    QSize PictureSize() const;
    int FitZoom() const;
    // The pane at the window's point `point`, and what it shows there.
    std::optional<Pane> PaneAt(QPoint point) const;
    PartInPane PartIn(const Pane& pane) const;
    // The picture pixel at the window's point `point`, if a picture is there.
    std::optional<QPoint> PixelAt(QPoint point) const;
    // Draws what the pane shows into the canvas.
    void DrawPane(const Pane& pane);

    void Do(ComparisonAction action);
    // Zooms to `zoom`, within the window's scales, keeping the picture point
    // under the window's point `anchor` where it is; without one, the picture
    // point at the panes' middle.
    void ZoomTo(int zoom, std::optional<QPoint> anchor);
    void ToggleFit(std::optional<QPoint> anchor);
    void MoveBy(QPoint delta);
    // The middle kept where it still moves what a pane shows.
    void ClampCentre();
    // Shows the new scale or place, and the views follow.
    void Changed(int steps);
    void ShowReading(QPoint point, QPoint globalPoint);
    void ListenToKeys();

    std::shared_ptr<ViewGroup> group_;
    Comparison comparison_;
    int zoom_ = 0;
    // The picture point at the middle of each pane.
    QPointF centre_;
    ZoomWheel zoomWheel_;
    std::optional<QPoint> dragFrom_;
    // Kept from one paint to the next, so that a redraw takes no new memory:
    // the window as the screen takes it, what a pane shows and, for the
    // difference, the source's part.
    QImage canvas_;
    std::vector<std::uint8_t> drawn_;
    std::vector<std::uint8_t> original_;
};
