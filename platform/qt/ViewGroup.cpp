/*
 * Keeps a set of image views at one scale and one place through a shared navigation, which holds
 * the scale as a power of two and the picture point at the views' middle. The position in screen
 * pixels is not stored: it is worked out from that centre, clamped to the pictures, and turned
 * back into a centre after a move or zoom. The navigation's observer then redraws the views.
 */
#include "ViewGroup.h"

#include "ComparisonWindow.h"
#include "ImageView.h"
#include "QtBridge.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// How long the sign of where the views are stays after a move or zoom.
constexpr int kSignMilliseconds = 1000;

} // namespace

ViewGroup::ViewGroup()
    : navigation_(std::make_shared<Navigation>([this](int wanted) {
          // Without a picture there is no fit scale, and whatever is wanted becomes 0, which is
          // 1:1.
          const std::optional<int> fit = FitZoom();
          return fit ? std::clamp(wanted, *fit, kLargestZoom) : 0;
      }))
{
    signTimer_.setSingleShot(true);
    signTimer_.setInterval(kSignMilliseconds);
    // A single-shot timer has stopped by the time it signals, so this redraw finds ShowsWhereItIs
    // false, unless the pointer is over a view, and the sign goes.
    QObject::connect(&signTimer_, &QTimer::timeout, [this] { Redraw(); });
    navigation_->Observe(this, [this](Navigation::Change change) {
        if (!change.newPicture)
            signTimer_.start();
        Redraw();
    });
}

ViewGroup::~ViewGroup()
{
    // A comparison window that outlives the views, as it may while their
    // window goes, zooms within its own scales alone.
    navigation_->Forget(this);
    // The range set in the constructor holds `this`, so it must go as the observer does.
    navigation_->SetZoomRange([](int wanted) { return wanted; });
}

void ViewGroup::Add(ImageView* view)
{
    views_.push_back(view);
}

void ViewGroup::Remove(ImageView* view)
{
    std::erase(views_, view);
    if (pointerOver_ == view)
        pointerOver_ = nullptr;
}

void ViewGroup::CompareWith(TResultRecord& record)
{
    record_ = &record;
    before_ = std::make_shared<DrawnPicture>(record.Before());
    // Holds the shared objects and not the group, since the record outlives it and may still
    // report changes.
    record.OnChange = [before = before_, runs = runs_](TResultRecord::Change change) {
        if (change == TResultRecord::Change::Before)
            before->Changed(DrawnPicture::Change::Pixels);
        else
            runs->Tell();
    };
}

QPoint ViewGroup::Position() const
{
    const int zoom = Zoom();
    // With the centre at 100, zoom 1 and a middle of 150, the corner is 100 * 2 - 150 = 50.
    const QPointF corner = navigation_->Centre() * std::ldexp(1.0, zoom) - Middle();
    return Clamped({static_cast<int>(std::floor(corner.x())), static_cast<int>(std::floor(corner.y()))}, zoom);
}

void ViewGroup::MoveBy(QPoint delta)
{
    const QPoint position = Position();
    const QPoint moved = Clamped(position + delta, Zoom());
    if (moved != position)
        navigation_->MoveTo(CentreAt(moved, Zoom()));
}

void ViewGroup::ZoomTo(int zoom, QPoint anchor)
{
    const std::optional<int> fit = FitZoom();
    if (!fit)
        return;
    zoom = std::clamp(zoom, *fit, kLargestZoom);
    const int before = Zoom();
    if (zoom == before)
        return;
    const QPoint position = Position();
    // Scales the picture point under the anchor and takes the anchor off again: position 100 and
    // anchor 50, zoomed from 0 to 1, give 150 * 2 - 50 = 250.
    const auto anchored = [&](int at, int point) {
        return static_cast<int>(std::floor(std::ldexp(static_cast<double>(at) + point, zoom - before))) - point;
    };
    const QPoint zoomed = Clamped({anchored(position.x(), anchor.x()), anchored(position.y(), anchor.y())}, zoom);
    navigation_->ZoomBy(zoom - before, CentreAt(zoomed, zoom));
}

// A picture that fits at 1:1 has the fit scale 0: from there this does nothing, and from a larger
// scale it goes back to 1:1.
void ViewGroup::ToggleFit(QPoint anchor)
{
    if (const std::optional<int> fit = FitZoom())
        ZoomTo(Zoom() == *fit ? 0 : *fit, anchor);
}

QPointF ViewGroup::CentreAt(QPoint position, int zoom) const
{
    const QPointF middle = Middle();
    // A picture 100 wide in a view 300 wide, at position 0 and zoom 0, would get the centre 150,
    // outside the picture; the loop makes it 50, which Position still clamps to 0.
    QPointF centre = (QPointF(position) + middle) / std::ldexp(1.0, zoom);
    for (const ImageView* view : views_)
        if (const QSize picture = view->Drawn()->BitmapSize(); picture.isValid()) {
            const QSize zoomed = view->Drawn()->ZoomedSize(zoom);
            if (zoomed.width() <= 2 * middle.x())
                centre.setX(picture.width() / 2.0);
            if (zoomed.height() <= 2 * middle.y())
                centre.setY(picture.height() / 2.0);
            break;
        }
    return centre;
}

void ViewGroup::PictureChanged()
{
    navigation_->Reset(0, CentreAt({}, 0));
}

std::vector<LabelledPixel> ViewGroup::Values(QPoint pixel) const
{
    std::vector<LabelledPixel> values;
    for (const ImageView* view : views_)
        if (std::optional<LabelledPixel> value = view->PixelValue(pixel))
            values.push_back(std::move(*value));
    return values;
}

std::string ViewGroup::Reading(QPoint pixel) const
{
    return PointerReading(pixel.x(), pixel.y(), Values(pixel), Zoom());
}

void ViewGroup::ListenToKeys(QWidget& window)
{
    // Without views the flag stays false, so a later call can still set the keys up.
    if (listensToKeys_ || views_.empty())
        return;
    listensToKeys_ = true;
    ImageView* first = views_.front();
    ListenToZoomKeys(window, *first, [first] { return &first->Surface(); });
    auto* compare = new QShortcut(QKeySequence(Qt::Key_F2), &window);
    compare->setContext(Qt::WindowShortcut);
    QObject::connect(compare, &QShortcut::activated, first, [this, &window] {
        Dispatch([&] { ToggleComparison(window); });
    });
}

void ViewGroup::ToggleComparison(QWidget& window)
{
    if (comparison_) {
        comparison_->close();
        return;
    }
    ComparedPictures pictures;
    if (views_.size() >= 2) {
        pictures.source = views_[0]->Drawn();
        pictures.result = views_[1]->Drawn();
    }
    pictures.before = before_;
    // The callbacks take the record and not `this`, as the window may outlive the group.
    if (TResultRecord* record = record_) {
        pictures.hasBefore = [record] { return record->HasBefore(); };
        pictures.lastRun = [record] { return record->LastRun().str(); };
        pictures.runs = runs_;
    }
    comparison_ = new ComparisonWindow(std::move(pictures), navigation_, window);
    comparison_->show();
    // Its keys work at once.
    comparison_->activateWindow();
}

void ViewGroup::PointerEntered(ImageView* view)
{
    pointerOver_ = view;
    Redraw();
}

void ViewGroup::PointerLeft(ImageView* view)
{
    // When another view's enter came first, the old view's leave must not clear it.
    if (pointerOver_ != view)
        return;
    pointerOver_ = nullptr;
    Redraw();
}

bool ViewGroup::ShowsWhereItIs() const
{
    return pointerOver_ || signTimer_.isActive();
}

std::optional<int> ViewGroup::FitZoom() const
{
    // The smallest scale wins, and none above 1:1: own scales of -2 and 1 give -2, a lone 1 gives
    // 0.
    std::optional<int> fit;
    for (const ImageView* view : views_)
        if (const std::optional<int> own = view->FitZoom())
            fit = std::min(fit.value_or(0), *own);
    return fit;
}

QPoint ViewGroup::Limit(int zoom) const
{
    // Starts at 0, so that Clamped never gets an upper bound below its lower one.
    QPoint limit;
    for (const ImageView* view : views_)
        limit = {std::max(limit.x(), view->Limit(zoom).x()), std::max(limit.y(), view->Limit(zoom).y())};
    return limit;
}

QPoint ViewGroup::Clamped(QPoint position, int zoom) const
{
    const QPoint limit = Limit(zoom);
    return {std::clamp(position.x(), 0, limit.x()), std::clamp(position.y(), 0, limit.y())};
}

QPointF ViewGroup::Middle() const
{
    return views_.empty() ? QPointF() : QRectF(views_.front()->Shown()).center();
}

void ViewGroup::Redraw() const
{
    for (ImageView* view : views_)
        view->Redraw();
}
