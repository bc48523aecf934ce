#pragma once

// Views kept in step, for the framework's own sources only.

#include "DrawnPicture.h"
#include "Navigation.h"
#include "PointerReading.h"
#include "ResultRecord.h"

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ComparisonWindow;
class ImageView;
class QWidget;

// Views that look at the same part of their pictures at the same scale,
// through one Navigation. The position is the point of the zoomed pictures
// drawn at each view's top-left corner, in screen pixels. The first view
// shows the source, the second the result; F2 in their window opens the
// comparison window of the two, which observes the same navigation.
class ViewGroup {
public:
    ViewGroup();
    ~ViewGroup();
    ViewGroup(const ViewGroup&) = delete;
    ViewGroup& operator=(const ViewGroup&) = delete;

    void Add(ImageView* view);
    void Remove(ImageView* view);
    // The comparison window's "before and now" shows `record`'s result before
    // beside the second view's result; `record` outlives the group.
    void CompareWith(TResultRecord& record);

    int Zoom() const { return navigation_->Zoom(); }
    // The position at the navigation's centre, as far as the views' pictures
    // reach.
    QPoint Position() const;
    // Moves the position by `delta`, no further than the views' pictures
    // reach, and redraws every view.
    void MoveBy(QPoint delta);
    // Zooms to `zoom`, within the scales from the one at which every picture
    // fits its view to 16 x, keeping the picture point under `anchor` (a
    // point of a view) where it is as far as the pictures' edges allow.
    void ZoomTo(int zoom, QPoint anchor);
    // At the fit scale, 1:1; at any other, the fit scale.
    void ToggleFit(QPoint anchor);

    // A view's bitmap changed: the pictures show 1:1 from their top-left
    // corners.
    void PictureChanged();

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
    // The picture point at the middle of the views with `position` at `zoom`:
    // of each axis on which the zoomed pictures are smaller than the views,
    // the pictures' middle.
    QPointF CentreAt(QPoint position, int zoom) const;
    void Redraw() const;
    // Opens the comparison window over `window`, or closes it.
    void ToggleComparison(QWidget& window);

    std::vector<ImageView*> views_;
    std::shared_ptr<Navigation> navigation_;
    TResultRecord* record_ = nullptr;
    // The record's result before, as the comparison window draws it.
    std::shared_ptr<DrawnPicture> before_;
    // Told of each new last run.
    std::shared_ptr<Listeners<>> runs_ = std::make_shared<Listeners<>>();
    bool listensToKeys_ = false;
    ImageView* pointerOver_ = nullptr;
    QTimer signTimer_;
    // Owned by the views' window; closed, it is deleted and this becomes null.
    QPointer<ComparisonWindow> comparison_;
};
