#include "ImageView.h"

#include "QtBridge.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// How long the sign of where the views are stays after a move or zoom.
constexpr int kSignMilliseconds = 1000;

// Screen pixels the picture moves for a wheel turn: a third of the view a
// notch (120 eighths of a degree), or what a touchpad gives in pixels.
QPoint WheelMovement(const QWheelEvent& event, QSize view)
{
    QPoint movement = event.pixelDelta();
    if (movement.isNull())
        movement = {event.angleDelta().x() * view.width() / 3 / 120, event.angleDelta().y() * view.height() / 3 / 120};
    // A wheel without a horizontal axis scrolls sideways with Shift held.
    if (event.modifiers() & Qt::ShiftModifier && movement.x() == 0)
        movement = {movement.y(), 0};
    return movement;
}

PixelRows RowsOf(const TBitmap& bitmap)
{
    if (bitmap.Height() == 0)
        return {};
    return {bitmap.ScanLine(0), bitmap.RowBytes(), bitmap.Width(), bitmap.Height()};
}

QSize SizeOf(const TBitmap& bitmap)
{
    return {bitmap.Width(), bitmap.Height()};
}

QSize ZoomedSize(QSize picture, int zoom)
{
    return {static_cast<int>(ZoomedLength(picture.width(), zoom)), static_cast<int>(ZoomedLength(picture.height(), zoom))};
}

// How thick the markers of the part in view are, in screen pixels.
constexpr int kThickness = 4;

// Thin markers along the bottom and right edges of `shown`: the part of the
// zoomed picture in view, on each axis where the picture is larger.
void DrawWhereItIs(QPainter& painter, QRect shown, QSize zoomed, QPoint position)
{
    const QColor track(0, 0, 0, 110);
    const QColor part(255, 255, 255, 230);
    // The part in view from `start`, scaled from the zoomed picture's length
    // to the view's.
    const auto along = [](int start, int shownLength, int zoomedLength) {
        const int from = static_cast<int>(std::int64_t{start} * shownLength / zoomedLength);
        const int size = std::max(kThickness, static_cast<int>(std::int64_t{shownLength} * shownLength / zoomedLength));
        return std::pair{std::min(from, shownLength - size), size};
    };
    if (zoomed.width() > shown.width()) {
        const auto [from, size] = along(position.x(), shown.width(), zoomed.width());
        const QRect bar(shown.left(), shown.bottom() - kThickness + 1, shown.width(), kThickness);
        painter.fillRect(bar, track);
        painter.fillRect(QRect(shown.left() + from, bar.top() + 1, size, kThickness - 2), part);
    }
    if (zoomed.height() > shown.height()) {
        const auto [from, size] = along(position.y(), shown.height(), zoomed.height());
        const QRect bar(shown.right() - kThickness + 1, shown.top(), kThickness, shown.height());
        painter.fillRect(bar, track);
        painter.fillRect(QRect(bar.left() + 1, shown.top() + from, kThickness - 2, size), part);
    }
}

} // namespace

ImageView::ImageView(TPicture& picture, QWidget* parent)
    : QWidget(parent), picture_(picture), group_(std::make_shared<ViewGroup>())
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    group_->Add(this);
    // A new picture's copies are made once the handler that brought it has
    // ended: an open draws on its view more than once.
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    QObject::connect(&copyTimer_, &QTimer::timeout, [this] {
        try {
            PrepareCopies();
        } catch (const std::bad_alloc&) {
            // Without the copies, a reduced view averages the picture itself,
            // and the zoom that needs them asks for them again.
            copies_.Forget();
        }
    });
}

ImageView::~ImageView()
{
    group_->Remove(this);
}

void ImageView::Join(const std::shared_ptr<ViewGroup>& group, const std::string& label)
{
    group_->Remove(this);
    group_ = group;
    group_->Add(this);
    group_->ListenToKeys(*window());
    label_ = label;
}

void ImageView::PictureChanged()
{
    const TBitmap& bitmap = *picture_.GetBitmap();
    copies_.Forget();
    pictureSize_ = SizeOf(bitmap);
    resize(pictureSize_.expandedTo(parentWidget()->contentsRect().size()));
    group_->ShowOneToOneAtTopLeft();
    copyTimer_.start();
}

void ImageView::PixelsChanged()
{
    // Remade at once, so that a zoom right after a filter need not read the
    // whole picture.
    copies_.Forget();
    PrepareCopies();
    repaint();
}

void ImageView::PrepareCopies()
{
    if (const std::optional<int> fit = FitZoom())
        PrepareFor(*fit);
}

QSize ImageView::PictureSize() const
{
    return pictureSize_.isValid() ? pictureSize_ : size();
}

std::int64_t ImageView::LargestPictureIn(const QWidget& window)
{
    std::int64_t largest = 0;
    // Without a meta-object of its own, a view is told from other widgets by
    // its C++ type.
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (const auto* view = dynamic_cast<const ImageView*>(widget); view && view->picture_.HasBitmap()) {
            const TBitmap& bitmap = *view->picture_.GetBitmap();
            largest = std::max(largest, std::int64_t{bitmap.Width()} * bitmap.Height());
        }
    return largest;
}

std::optional<LabelledPixel> ImageView::PixelValue(QPoint pixel) const
{
    if (!picture_.HasBitmap())
        return std::nullopt;
    const TBitmap& bitmap = *picture_.GetBitmap();
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= bitmap.Width() || pixel.y() >= bitmap.Height())
        return std::nullopt;
    const std::uint8_t* bgr = bitmap.ScanLine(pixel.y()) + 3 * pixel.x();
    return LabelledPixel{label_, bgr[2], bgr[1], bgr[0]};
}

QPoint ImageView::Limit(int zoom) const
{
    if (!picture_.HasBitmap())
        return {};
    const QSize zoomed = ZoomedSize(SizeOf(*picture_.GetBitmap()), zoom);
    const QRect shown = Shown();
    return {std::max(0, zoomed.width() - shown.left() - shown.width()),
            std::max(0, zoomed.height() - shown.top() - shown.height())};
}

std::optional<int> ImageView::FitZoom() const
{
    if (!picture_.HasBitmap())
        return std::nullopt;
    const TBitmap& bitmap = *picture_.GetBitmap();
    return ::FitZoom(bitmap.Width(), bitmap.Height(), Shown().width(), Shown().height());
}

void ImageView::PrepareFor(int zoom)
{
    if (picture_.HasBitmap())
        copies_.Prepare(RowsOf(*picture_.GetBitmap()), zoom);
}

QRect ImageView::Shown() const
{
    return parentWidget()->contentsRect().translated(-pos());
}

void ImageView::Redraw()
{
    UpdateCursor();
    update();
}

QPoint ImageView::PixelUnder(QPoint point) const
{
    const QPoint zoomed = point + Position();
    const int zoom = group_->Zoom();
    return {static_cast<int>(PictureCoordinate(zoomed.x(), zoom)), static_cast<int>(PictureCoordinate(zoomed.y(), zoom))};
}

QPoint ImageView::Position() const
{
    const QPoint wanted = group_->Position();
    const QPoint limit = Limit(group_->Zoom());
    return {std::min(wanted.x(), limit.x()), std::min(wanted.y(), limit.y())};
}

bool ImageView::Movable() const
{
    return !Limit(group_->Zoom()).isNull();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    if (!picture_.HasBitmap())
        return;
    const TBitmap& bitmap = *picture_.GetBitmap();
    const int zoom = group_->Zoom();
    const QPoint position = Position();
    const QSize zoomed = ZoomedSize(SizeOf(bitmap), zoom);
    // Only the part inside the parent's frame is drawn; a large picture is
    // never converted as a whole.
    const QRect target = event->rect() & Shown() & QRect(-position, zoomed);
    if (target.isEmpty())
        return;
    QImage screen(target.size(), QImage::Format_BGR888);
    const QPoint from = target.topLeft() + position;
    DrawZoomed(RowsOf(bitmap), copies_, zoom, from.x(), from.y(), target.width(), target.height(), screen.bits(),
               screen.bytesPerLine());
    QPainter painter(this);
    painter.drawImage(target.topLeft(), screen);
    if (group_->ShowsWhereItIs())
        DrawWhereItIs(painter, Shown(), zoomed, position);
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !Movable()) {
        event->ignore();
        return;
    }
    dragFrom_ = event->position().toPoint();
    UpdateCursor();
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        // The picture follows the pointer: dragging right shows more of its left.
        group_->MoveBy(*dragFrom_ - point);
        dragFrom_ = point;
    }
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragFrom_) {
        event->ignore();
        return;
    }
    dragFrom_.reset();
    UpdateCursor();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    Dispatch([&] { group_->ToggleFit(point); });
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->modifiers() & Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        Dispatch([&] { group_->TurnZoomWheel(angle.y() != 0 ? angle.y() : angle.x(), point); });
    } else if (Movable()) {
        // Turning the wheel towards oneself shows more of the picture's bottom.
        group_->MoveBy(-WheelMovement(*event, Shown().size()));
    } else {
        event->ignore();
        return;
    }
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

void ImageView::enterEvent(QEnterEvent*)
{
    group_->PointerEntered(this);
}

void ImageView::leaveEvent(QEvent*)
{
    group_->PointerLeft(this);
}

bool ImageView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    ShowReading(help->pos(), help->globalPos());
    return true;
}

void ImageView::ShowReading(QPoint point, QPoint globalPoint)
{
    if (!picture_.HasBitmap() || !Shown().contains(point) || !PixelValue(PixelUnder(point))) {
        QToolTip::hideText();
        return;
    }
    // The one-pixel area makes the tip move along with the pointer even where
    // its text stays the same, as it does while dragging.
    QToolTip::showText(globalPoint, QString::fromStdString(group_->Reading(PixelUnder(point))), this,
                       QRect(point, QSize(1, 1)));
}

void ImageView::UpdateCursor()
{
    if (dragFrom_)
        setCursor(Qt::ClosedHandCursor);
    else if (Movable())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

ViewGroup::ViewGroup()
{
    signTimer_.setSingleShot(true);
    signTimer_.setInterval(kSignMilliseconds);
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

void ViewGroup::MoveBy(QPoint delta)
{
    const QPoint moved = Clamped(position_ + delta, zoom_);
    if (moved == position_)
        return;
    position_ = moved;
    Moved();
}

void ViewGroup::ZoomTo(int zoom, QPoint anchor)
{
    const std::optional<int> fit = FitZoom();
    if (!fit)
        return;
    zoom = std::clamp(zoom, *fit, kLargestZoom);
    if (zoom == zoom_)
        return;
    // First what may fail for want of memory, so that a failure leaves the
    // views as they were.
    for (ImageView* view : views_)
        view->PrepareFor(zoom);
    const auto anchored = [&](int position, int at) {
        return static_cast<int>(std::floor(std::ldexp(static_cast<double>(position) + at, zoom - zoom_))) - at;
    };
    position_ = Clamped({anchored(position_.x(), anchor.x()), anchored(position_.y(), anchor.y())}, zoom);
    zoom_ = zoom;
    Moved();
}

void ViewGroup::TurnZoomWheel(int angle, QPoint anchor)
{
    // A turn the other way starts its steps afresh.
    if ((angle > 0) != (zoomAngle_ > 0))
        zoomAngle_ = 0;
    zoomAngle_ += angle;
    const int steps = zoomAngle_ / 120;
    zoomAngle_ -= 120 * steps;
    if (steps != 0)
        ZoomTo(zoom_ + steps, anchor);
}

void ViewGroup::ToggleFit(QPoint anchor)
{
    if (const std::optional<int> fit = FitZoom())
        ZoomTo(zoom_ == *fit ? 0 : *fit, anchor);
}

void ViewGroup::ShowOneToOneAtTopLeft()
{
    zoom_ = 0;
    position_ = {};
    zoomAngle_ = 0;
    Redraw();
}

std::string ViewGroup::Reading(QPoint pixel) const
{
    std::vector<LabelledPixel> values;
    for (const ImageView* view : views_)
        if (std::optional<LabelledPixel> value = view->PixelValue(pixel))
            values.push_back(std::move(*value));
    return PointerReading(pixel.x(), pixel.y(), values, zoom_);
}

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
}

void ViewGroup::PointerEntered(ImageView* view)
{
    pointerOver_ = view;
    Redraw();
}

void ViewGroup::PointerLeft(ImageView* view)
{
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
    std::optional<int> fit;
    for (const ImageView* view : views_)
        if (const std::optional<int> own = view->FitZoom())
            fit = std::min(fit.value_or(0), *own);
    return fit;
}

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

void ViewGroup::Moved()
{
    signTimer_.start();
    Redraw();
}

void ViewGroup::Redraw() const
{
    for (ImageView* view : views_)
        view->Redraw();
}
