/*
 * Holds one zoom and one position for a set of picture views, so that they move and zoom together.
 * The zoom is a power of two (0 is full size, 1 twice that) and the position counts zoomed pixels.
 * MoveBy and ZoomTo keep the position within the views' limits, then go through Moved, which
 * redraws the views and tells the comparison window. Follow applies a movement without passing it
 * on.
 */
#include "ViewGroup.h"

#include "ComparisonWindow.h"
#include "ImageView.h"
#include "QtBridge.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// How long the sign of where the views are stays after a move or zoom.
constexpr int kSignMilliseconds = 1000;

} // namespace

// Gathers small turns until they make 120, one step, and keeps the rest: 80 and 80 give one step
// and leave 40. A turn the other way drops that rest first, so -80 then starts from 0.
int ZoomWheel::Turn(int angle)
{
    if ((angle > 0) != (angle_ > 0))
        angle_ = 0;
    angle_ += angle;
    const int steps = angle_ / 120;
    angle_ -= 120 * steps;
    return steps;
}

QPoint WheelMovement(const QWheelEvent& event, QSize view)
{
    QPoint movement = event.pixelDelta();
    // Without a pixel distance, a turn of 120 moves by a third of the view: 200 pixels in a view
    // 600 high.
    if (movement.isNull())
        movement = {event.angleDelta().x() * view.width() / 3 / 120, event.angleDelta().y() * view.height() / 3 / 120};
    // Shift makes a vertical turn horizontal, unless the event already moves sideways.
    if (event.modifiers() & Qt::ShiftModifier && movement.x() == 0)
        movement = {movement.y(), 0};
    return movement;
}

ViewGroup::ViewGroup()
{
    signTimer_.setSingleShot(true);
    signTimer_.setInterval(kSignMilliseconds);
    // The timer is no longer active when this runs, so the redraw finds ShowsWhereItIs false
    // unless the pointer is over a view.
    QObject::connect(&signTimer_, &QTimer::timeout, [this] { Redraw(); });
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

ImageView* ViewGroup::Source() const
{
    return views_.empty() ? nullptr : views_.front();
}

ImageView* ViewGroup::Result() const
{
    return views_.size() < 2 ? nullptr : views_[1];
}

void ViewGroup::MoveBy(QPoint delta)
{
    // A move against the edge ends here and does not bring up the sign.
    const QPoint moved = Clamped(position_ + delta, zoom_);
    if (moved == position_)
        return;
    position_ = moved;
    Moved(0);
}

void ViewGroup::ZoomTo(int zoom, QPoint anchor)
{
    const std::optional<int> fit = FitZoom();
    if (!fit)
        return;
    zoom = std::clamp(zoom, *fit, kLargestZoom);
    if (zoom == zoom_)
        return;
    // Keeps the picture point under the anchor in place: position 100 with the anchor at 50, one
    // step in, gives 150 * 2 - 50 = 250. It reads the old `zoom_`, which must therefore be set
    // only after the position.
    const auto anchored = [&](int position, int at) {
        return static_cast<int>(std::floor(std::ldexp(static_cast<double>(position) + at, zoom - zoom_))) - at;
    };
    position_ = Clamped({anchored(position_.x(), anchor.x()), anchored(position_.y(), anchor.y())}, zoom);
    const int steps = zoom - zoom_;
    zoom_ = zoom;
    Moved(steps);
}

void ViewGroup::TurnZoomWheel(int angle, QPoint anchor)
{
    if (const int steps = zoomWheel_.Turn(angle))
        ZoomTo(zoom_ + steps, anchor);
}

void ViewGroup::ToggleFit(QPoint anchor)
{
    // At the fitting zoom this goes to full size, and from any other zoom to the fitting one.
    if (const std::optional<int> fit = FitZoom())
        ZoomTo(zoom_ == *fit ? 0 : *fit, anchor);
}

// The picture point in the middle of the first view, in unzoomed pixels, so that it holds at
// another zoom or view size: position 200 and middle 150 at zoom 1 give 175.
QPointF ViewGroup::Centre() const
{
    const QPointF middle = Middle();
    const double scale = std::ldexp(1.0, zoom_);
    QPointF centre = (QPointF(position_) + middle) / scale;
    for (const ImageView* view : views_)
        if (const QSize picture = view->BitmapSize(); picture.isValid()) {
            // On an axis where the zoomed picture does not exceed the view, the position says
            // nothing of the centre, so the picture's own middle is taken. The first view with a
            // picture decides.
            const QSize zoomed = view->ZoomedSize(zoom_);
            if (zoomed.width() <= 2 * middle.x())
                centre.setX(picture.width() / 2.0);
            if (zoomed.height() <= 2 * middle.y())
                centre.setY(picture.height() / 2.0);
            break;
        }
    return centre;
}

// Takes steps, not a zoom, so the two sides may stand at different zooms while `centre` sets the
// same picture point. It bypasses Moved, which would report the movement onwards again.
void ViewGroup::Follow(int steps, QPointF centre)
{
    const std::optional<int> fit = FitZoom();
    if (!fit)
        return;
    const int zoom = std::clamp(zoom_ + steps, *fit, kLargestZoom);
    const QPointF corner = centre * std::ldexp(1.0, zoom) - Middle();
    position_ = Clamped({static_cast<int>(std::floor(corner.x())), static_cast<int>(std::floor(corner.y()))}, zoom);
    zoom_ = zoom;
    signTimer_.start();
    Redraw();
}

void ViewGroup::PictureChanged()
{
    zoom_ = 0;
    position_ = {};
    // A part turn left from the old picture must not count towards a step in the new one.
    zoomWheel_.Reset();
    Redraw();
    if (comparison_)
        comparison_->ShowNewPicture();
}

void ViewGroup::PixelsChanged()
{
    if (comparison_)
        comparison_->update();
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
    return PointerReading(pixel.x(), pixel.y(), Values(pixel), zoom_);
}

// Only the first call has an effect. The shortcuts belong to the window and may outlive the group,
// so they hold it weakly, which requires the group to be owned by a shared_ptr. Key zooms anchor
// at the middle of the first view.
void ViewGroup::ListenToKeys(QWidget& window)
{
    if (listensToKeys_)
        return;
    listensToKeys_ = true;
    // Keys that no caption's accelerator takes and that a focused button
    // ignores; a shortcut of the window leaves the focus where it is.
    const std::weak_ptr<ViewGroup> self = weak_from_this();
    const auto listen = [&](QKeySequence keys, void (*action)(ViewGroup&, QPoint)) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [self, action] {
            const std::shared_ptr<ViewGroup> group = self.lock();
            if (group && !group->views_.empty())
                Dispatch([&] { action(*group, group->views_.front()->Shown().center()); });
        });
    };
    const auto enlarge = [](ViewGroup& group, QPoint centre) { group.ZoomTo(group.zoom_ + 1, centre); };
    const auto reduce = [](ViewGroup& group, QPoint centre) { group.ZoomTo(group.zoom_ - 1, centre); };
    listen(QKeySequence(Qt::Key_Plus), enlarge);
    listen(QKeySequence(Qt::Key_Equal), enlarge);
    listen(QKeySequence(Qt::Key_Minus), reduce);
    listen(QKeySequence(Qt::CTRL | Qt::Key_0), [](ViewGroup& group, QPoint centre) { group.ToggleFit(centre); });
    auto* compare = new QShortcut(QKeySequence(Qt::Key_F2), &window);
    compare->setContext(Qt::WindowShortcut);
    QObject::connect(compare, &QShortcut::activated, [self, &window] {
        if (const std::shared_ptr<ViewGroup> group = self.lock())
            Dispatch([&] { group->ToggleComparison(window); });
    });
}

void ViewGroup::ToggleComparison(QWidget& window)
{
    if (comparison_) {
        comparison_->close();
        return;
    }
    comparison_ = new ComparisonWindow(shared_from_this(), window);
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
    // A leave that arrives after another view was entered must not clear that newer one.
    if (pointerOver_ != view)
        return;
    pointerOver_ = nullptr;
    Redraw();
}

bool ViewGroup::ShowsWhereItIs() const
{
    return pointerOver_ || signTimer_.isActive();
}

// The smallest fitting zoom among the views, never above 0: -1 and -2 give -2, and a lone 1 gives
// 0. Empty when no view has one, which makes zooming do nothing.
std::optional<int> ViewGroup::FitZoom() const
{
    std::optional<int> fit;
    for (const ImageView* view : views_)
        if (const std::optional<int> own = view->FitZoom())
            fit = std::min(fit.value_or(0), *own);
    return fit;
}

// The furthest position on each axis over all views, so that the largest picture can be seen to
// its end. It starts from 0, so Clamped never gets a negative upper bound.
QPoint ViewGroup::Limit(int zoom) const
{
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

// Call it once position and zoom are both set, since Centre reads them; `steps` is 0 for a plain
// move.
void ViewGroup::Moved(int steps)
{
    signTimer_.start();
    Redraw();
    if (comparison_)
        comparison_->Follow(steps, Centre());
}

void ViewGroup::Redraw() const
{
    for (ImageView* view : views_)
        view->Redraw();
}
