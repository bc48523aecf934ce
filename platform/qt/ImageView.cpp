/*
 * Paints the part of a zoomed picture that lies inside the parent's frame and shows pixel readings
 * as tool tips. Zoom and wanted position belong to a ViewGroup, which several views can share
 * after Join; a view limits that position to its own picture whenever it reads it. Moves and zooms
 * therefore go to the group, while mouse events go to pointer_ first. PictureChanged takes over a
 * new bitmap's size, and PixelsChanged redraws when the size has stayed the same.
 */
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

namespace {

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
        // The product is taken in 64 bits, as a long zoomed picture could overflow an int. With
        // 500 pixels shown of 2000, starting at 1000, the marker starts at 250 and is 125 long.
        const int from = static_cast<int>(std::int64_t{start} * shownLength / zoomedLength);
        const int size = std::max(kThickness, static_cast<int>(std::int64_t{shownLength} * shownLength / zoomedLength));
        // The minimum size can push a marker past the end: with 500 of 100000 shown from 99500, it
        // would start at 497 with size 4, so it is drawn back to 496.
        return std::pair{std::min(from, shownLength - size), size};
    };
    if (zoomed.width() > shown.width()) {
        const auto [from, size] = along(position.x(), shown.width(), zoomed.width());
        const QRect bar(shown.left(), shown.bottom() - kThickness + 1, shown.width(), kThickness);
        painter.fillRect(bar, track);
        // One pixel in from either long side, so the track stays visible as an edge on light and
        // dark pictures.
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
    : QWidget(parent), picture_(picture), drawn_(std::make_shared<DrawnPicture>(picture)),
      group_(std::make_shared<ViewGroup>()), pointer_(*this, *this)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // A view starts in a group of its own, so group_ can be used without a null test before Join.
    group_->Add(this);
    // Only a change of the copies asks for a repaint here; PixelsChanged repaints by itself after
    // sending its notice.
    drawn_->OnChange(this, [this](DrawnPicture::Change change) {
        if (change == DrawnPicture::Change::Copies)
            update();
    });
}

ImageView::~ImageView()
{
    // The group may be shared and outlive this view, so it must drop its pointer first.
    group_->Remove(this);
}

void ImageView::Join(const std::shared_ptr<ViewGroup>& group, const std::string& label)
{
    // The old group is left while group_ still refers to it; the assignment may release it. The
    // view must already be in its final window, since window() is looked up at this moment.
    group_->Remove(this);
    group_ = group;
    group_->Add(this);
    group_->ListenToKeys(*window());
    label_ = label;
}

void ImageView::PictureChanged()
{
    const TBitmap& bitmap = *picture_.GetBitmap();
    pictureSize_ = QSize(bitmap.Width(), bitmap.Height());
    // The widget fills at least the parent's frame, so the area beside a small picture still
    // belongs to it: a 200 x 900 picture in a 640 x 480 frame gives 640 x 900.
    resize(pictureSize_.expandedTo(parentWidget()->contentsRect().size()));
    pointer_.ResetWheel();
    group_->PictureChanged();
    drawn_->Changed(DrawnPicture::Change::Picture);
}

void ImageView::PixelsChanged()
{
    drawn_->Changed(DrawnPicture::Change::Pixels);
    // Draws at once instead of waiting for the event loop, so the new pixels appear even if the
    // caller keeps the thread busy.
    repaint();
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
        if (const auto* view = dynamic_cast<const ImageView*>(widget); view && view->drawn_->HasBitmap()) {
            const QSize bitmap = view->drawn_->BitmapSize();
            // Multiplied in 64 bits: 50000 x 50000 pixels no longer fit an int. The result is 0
            // when no view has a bitmap.
            largest = std::max(largest, std::int64_t{bitmap.width()} * bitmap.height());
        }
    return largest;
}

std::optional<LabelledPixel> ImageView::PixelValue(QPoint pixel) const
{
    return drawn_->PixelValue(pixel, label_);
}

QPoint ImageView::Limit(int zoom) const
{
    if (!drawn_->HasBitmap())
        return {};
    const QSize zoomed = drawn_->ZoomedSize(zoom);
    const QRect shown = Shown();
    // The furthest position on either axis, where the picture's far edge meets the frame's. A
    // zoomed width of 2000 in a frame of 500 at the widget's left gives 1500; a picture that fits
    // gives 0.
    return {std::max(0, zoomed.width() - shown.left() - shown.width()),
            std::max(0, zoomed.height() - shown.top() - shown.height())};
}

std::optional<int> ImageView::FitZoom() const
{
    if (!drawn_->HasBitmap())
        return std::nullopt;
    const QSize bitmap = drawn_->BitmapSize();
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no arguments.
    return ::FitZoom(bitmap.width(), bitmap.height(), Shown().width(), Shown().height());
}

QRect ImageView::Shown() const
{
    // The parent's frame in this widget's coordinates: with the view at x = -30, a frame starting
    // at 0 starts at 30 here. It needs a parent widget.
    return parentWidget()->contentsRect().translated(-pos());
}

void ImageView::Redraw()
{
    pointer_.UpdateCursor();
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
    // Views in a group may have pictures of different sizes. Limiting here, without writing back,
    // keeps the wanted position for the others: a wanted x of 1500 with a limit of 400 is drawn at
    // 400.
    return {std::min(wanted.x(), limit.x()), std::min(wanted.y(), limit.y())};
}

bool ImageView::Movable() const
{
    // A point is null when both coordinates are 0, so room on one axis is enough.
    return !Limit(group_->Zoom()).isNull();
}

void ImageView::MoveBy(QPoint delta)
{
    group_->MoveBy(delta);
}

void ImageView::ZoomBy(int steps, std::optional<QPoint> anchor)
{
    group_->ZoomTo(group_->Zoom() + steps, anchor.value_or(Shown().center()));
}

void ImageView::ToggleFit(std::optional<QPoint> anchor)
{
    group_->ToggleFit(anchor.value_or(Shown().center()));
}

QSize ImageView::PageAt(QPoint) const
{
    return Shown().size();
}

void ImageView::PointerAt(QPoint point, QPoint global)
{
    // Refreshes a tip that is already up; the first one comes from the ToolTip event.
    if (QToolTip::isVisible())
        ShowReading(point, global);
}

void ImageView::paintEvent(QPaintEvent* event)
{
    if (!drawn_->HasBitmap())
        return;
    const int zoom = group_->Zoom();
    const QPoint position = Position();
    const QSize zoomed = drawn_->ZoomedSize(zoom);
    // Only the part inside the parent's frame is drawn; a large picture is
    // never converted as a whole.
    const QRect target = event->rect() & Shown() & QRect(-position, zoomed);
    if (target.isEmpty())
        return;
    QImage screen(target.size(), QImage::Format_BGR888);
    const DrawnPicture::Drawing drawing = drawn_->PrepareToDraw(zoom, target.size());
    // Adding the position turns a widget point into one of the zoomed picture: 20 at position 300
    // is 320. The line length is passed because QImage pads its rows to four bytes, so 5 pixels
    // take 16 bytes, not 15.
    drawn_->DrawPrepared(drawing, zoom, target.topLeft() + position, target.size(), screen.bits(),
                         screen.bytesPerLine());
    QPainter painter(this);
    painter.drawImage(target.topLeft(), screen);
    if (group_->ShowsWhereItIs())
        DrawWhereItIs(painter, Shown(), zoomed, position);
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    // A press that pointer_ does not take is left unaccepted, and Qt offers it to the parent.
    event->setAccepted(pointer_.Press(*event));
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    pointer_.Move(*event);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->setAccepted(pointer_.Release(*event));
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->setAccepted(pointer_.DoubleClick(*event));
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    event->setAccepted(pointer_.Wheel(*event));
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
    // PixelValue serves here only to tell whether a pixel lies under the point; the text shown
    // comes from the group. Beside the picture, a tip still up is hidden.
    if (!drawn_->HasBitmap() || !Shown().contains(point) || !PixelValue(PixelUnder(point))) {
        QToolTip::hideText();
        return;
    }
    // The one-pixel area makes the tip move along with the pointer even where
    // its text stays the same, as it does while dragging.
    QToolTip::showText(globalPoint, QString::fromStdString(group_->Reading(PixelUnder(point))), this,
                       QRect(point, QSize(1, 1)));
}
