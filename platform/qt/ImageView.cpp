#include "ImageView.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Pixels a wheel turn of one notch (120 eighths of a degree) moves the
// picture: the system's lines per notch, at a line height of 20 pixels.
QPoint WheelMovement(const QWheelEvent& event)
{
    QPoint movement = event.pixelDelta();
    if (movement.isNull())
        movement = event.angleDelta() * QApplication::wheelScrollLines() * 20 / 120;
    // A wheel without a horizontal axis scrolls sideways with Shift held.
    if (event.modifiers() & Qt::ShiftModifier && movement.x() == 0)
        movement = {movement.y(), 0};
    return movement;
}

} // namespace

ImageView::ImageView(TPicture& picture, QWidget* parent)
    : QWidget(parent), picture_(picture), group_(std::make_shared<ViewGroup>())
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    group_->Add(this);
}

ImageView::~ImageView()
{
    group_->Remove(this);
}

void ImageView::Join(const std::shared_ptr<ViewGroup>& group, const QString& label)
{
    group_->Remove(this);
    group_ = group;
    group_->Add(this);
    label_ = label;
}

void ImageView::PictureChanged()
{
    const TBitmap& bitmap = *picture_.GetBitmap();
    resize(bitmap.Width(), bitmap.Height());
    UpdateCursor();
    group_->MoveToTopLeft();
    update();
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

std::optional<QRgb> ImageView::PixelValue(QPoint pixel) const
{
    if (!picture_.HasBitmap())
        return std::nullopt;
    const TBitmap& bitmap = *picture_.GetBitmap();
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= bitmap.Width() || pixel.y() >= bitmap.Height())
        return std::nullopt;
    const std::uint8_t* bgr = bitmap.ScanLine(pixel.y()) + 3 * pixel.x();
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

QPoint ImageView::Limit() const
{
    if (!picture_.HasBitmap())
        return {};
    const TBitmap& bitmap = *picture_.GetBitmap();
    const QRect shown = Shown();
    return {std::max(0, bitmap.Width() - shown.left() - shown.width()),
            std::max(0, bitmap.Height() - shown.top() - shown.height())};
}

QRect ImageView::Shown() const
{
    return parentWidget()->contentsRect().translated(-pos());
}

QPoint ImageView::PixelUnder(QPoint point) const
{
    return point + Position();
}

QPoint ImageView::Position() const
{
    const QPoint wanted = group_->Position();
    const QPoint limit = Limit();
    return {std::min(wanted.x(), limit.x()), std::min(wanted.y(), limit.y())};
}

bool ImageView::Movable() const
{
    return !Limit().isNull();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    if (!picture_.HasBitmap())
        return;
    const TBitmap& bitmap = *picture_.GetBitmap();
    const QPoint position = Position();
    // Only the part inside the parent's frame is drawn; a large picture is
    // never converted as a whole.
    const QRect target = event->rect() & Shown() & QRect(-position, QSize(bitmap.Width(), bitmap.Height()));
    if (target.isEmpty())
        return;
    const QRect source = target.translated(position);
    const QImage rows(bitmap.ScanLine(source.top()) + 3 * source.left(), source.width(), source.height(),
                      bitmap.RowBytes(), QImage::Format_BGR888);
    QPainter(this).drawImage(target.topLeft(), rows);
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

void ImageView::wheelEvent(QWheelEvent* event)
{
    if (!Movable()) {
        event->ignore();
        return;
    }
    // Turning the wheel towards oneself shows more of the picture's bottom.
    group_->MoveBy(-WheelMovement(*event));
    if (QToolTip::isVisible())
        ShowReading(event->position().toPoint(), event->globalPosition().toPoint());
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
    QToolTip::showText(globalPoint, group_->Reading(PixelUnder(point)), this, QRect(point, QSize(1, 1)));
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

void ViewGroup::Add(ImageView* view)
{
    views_.push_back(view);
}

void ViewGroup::Remove(ImageView* view)
{
    std::erase(views_, view);
}

void ViewGroup::MoveBy(QPoint delta)
{
    QPoint limit;
    for (const ImageView* view : views_)
        limit = {std::max(limit.x(), view->Limit().x()), std::max(limit.y(), view->Limit().y())};
    const QPoint moved(std::clamp(position_.x() + delta.x(), 0, limit.x()),
                       std::clamp(position_.y() + delta.y(), 0, limit.y()));
    if (moved == position_)
        return;
    position_ = moved;
    Redraw();
}

void ViewGroup::MoveToTopLeft()
{
    position_ = {};
    Redraw();
}

QString ViewGroup::Reading(QPoint pixel) const
{
    QStringList parts{QStringLiteral("x %1  y %2").arg(pixel.x()).arg(pixel.y())};
    for (const ImageView* view : views_)
        if (const std::optional<QRgb> value = view->PixelValue(pixel))
            parts << QStringLiteral("%1 R %2 G %3 B %4")
                         .arg(view->Label())
                         .arg(qRed(*value))
                         .arg(qGreen(*value))
                         .arg(qBlue(*value))
                         .trimmed();
    return parts.join(QStringLiteral("   "));
}

void ViewGroup::Redraw() const
{
    for (ImageView* view : views_)
        view->update();
}
