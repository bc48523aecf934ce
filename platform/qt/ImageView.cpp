#include "ImageView.h"

#include "QtBridge.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Pictures up to this many pixel bytes have their reduced copies made as they
// are first drawn, in a few milliseconds; larger ones are drawn coarser first.
constexpr std::int64_t kCopiesAtOnceBytes = std::int64_t{16} << 20;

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

QSize ZoomedPictureSize(QSize picture, int zoom)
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
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    QObject::connect(&copyTimer_, &QTimer::timeout, [this] {
        // Without them, the exact drawing averages the picture itself.
        for (const auto& [zoom, shownPixels] : copiesWanted_) {
            PrepareFor(zoom, shownPixels);
            copiesFailed_ = copiesFailed_ || copies_.Lack(zoom, shownPixels);
        }
        copiesWanted_.clear();
        update();
        group_->PixelsChanged();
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
    // The copies wait until a reduced scale is shown: an open or a filter at
    // 1:1 costs nothing for them.
    ForgetCopies();
    pictureSize_ = SizeOf(bitmap);
    resize(pictureSize_.expandedTo(parentWidget()->contentsRect().size()));
    group_->PictureChanged();
}

void ImageView::PixelsChanged()
{
    ForgetCopies();
    repaint();
    group_->PixelsChanged();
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
    const QSize zoomed = ZoomedPictureSize(SizeOf(*picture_.GetBitmap()), zoom);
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

void ImageView::ForgetCopies()
{
    copies_.Forget();
    copyTimer_.stop();
    copiesWanted_.clear();
    copiesFailed_ = false;
}

void ImageView::PrepareFor(int zoom, std::int64_t shownPixels) noexcept
{
    try {
        if (picture_.HasBitmap())
            copies_.Prepare(RowsOf(*picture_.GetBitmap()), zoom, shownPixels);
    } catch (const std::bad_alloc&) {
        copies_.Forget();
    }
}

QSize ImageView::BitmapSize() const
{
    return picture_.HasBitmap() ? SizeOf(*picture_.GetBitmap()) : QSize();
}

QSize ImageView::ZoomedSize(int zoom) const
{
    return picture_.HasBitmap() ? ZoomedPictureSize(SizeOf(*picture_.GetBitmap()), zoom) : QSize();
}

QString ImageView::FileName() const
{
    return picture_.HasBitmap() ? ToQString(picture_.GetBitmap()->FileName()) : QString();
}

void ImageView::DrawPart(int zoom, QPoint from, QSize size, std::uint8_t* screen, std::int64_t screenRowBytes)
{
    DrawPrepared(PrepareToDraw(zoom, size), zoom, from, size, screen, screenRowBytes);
}

ImageView::Drawing ImageView::PrepareToDraw(int zoom, QSize size)
{
    if (!picture_.HasBitmap())
        return Drawing::Exact;
    const TBitmap& bitmap = *picture_.GetBitmap();
    const std::int64_t shownPixels = std::int64_t{size.width()} * size.height();
    if (copies_.Lack(zoom, shownPixels) && !copiesFailed_
        && 3 * std::int64_t{bitmap.Width()} * bitmap.Height() > kCopiesAtOnceBytes) {
        std::int64_t& wanted = copiesWanted_[zoom];
        wanted = std::max(wanted, shownPixels);
        copyTimer_.start();
        return Drawing::Coarser;
    }
    PrepareFor(zoom, shownPixels);
    return Drawing::Exact;
}

void ImageView::DrawPrepared(Drawing drawing, int zoom, QPoint from, QSize size, std::uint8_t* screen,
                             std::int64_t screenRowBytes) const
{
    if (!picture_.HasBitmap())
        return;
    const PixelRows rows = RowsOf(*picture_.GetBitmap());
    if (drawing == Drawing::Coarser)
        DrawSampled(rows, zoom, from.x(), from.y(), size.width(), size.height(), screen, screenRowBytes);
    else
        DrawZoomed(rows, copies_, zoom, from.x(), from.y(), size.width(), size.height(), screen, screenRowBytes);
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
    const int zoom = group_->Zoom();
    const QPoint position = Position();
    const QSize zoomed = ZoomedSize(zoom);
    // Only the part inside the parent's frame is drawn; a large picture is
    // never converted as a whole.
    const QRect target = event->rect() & Shown() & QRect(-position, zoomed);
    if (target.isEmpty())
        return;
    QImage screen(target.size(), QImage::Format_BGR888);
    DrawPart(zoom, target.topLeft() + position, target.size(), screen.bits(), screen.bytesPerLine());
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
