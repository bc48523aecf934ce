/*
 * Paints the panes of a comparison on one canvas, each showing the same part of the picture around
 * a shared centre. The state behind it is one zoom and one centre in picture coordinates; panes
 * and parts are worked out from these anew for each paint or pointer event. Keys, wheel and drags
 * change the state and end in Changed, which repaints and passes the change to the view group,
 * while Follow takes a change from outside without passing it on. ClampCentre reads the zoom, so
 * the zoom is set before it is called.
 */
#include "ComparisonWindow.h"

#include "ImageView.h"
#include "QtBridge.h"
#include "ZoomedPicture.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

// The grey around a picture smaller than its pane.
const QColor kAround(64, 64, 64);

} // namespace

ComparisonWindow::ComparisonWindow(std::shared_ptr<ViewGroup> group, QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Window), group_(std::move(group))
{
    setObjectName(QStringLiteral("Comparison"));
    // Closing deletes the window, so a pointer kept to it elsewhere is not valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent covers the whole window, so Qt need not clear it first, which could flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves then arrive with no button held too, which lets a visible tooltip follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const QRect screen = mainWindow.screen()->geometry();
    const QSize size = screen.size() * 0.9;
    resize(size);
    move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    ListenToKeys();
    // Comes after the resize, because the fitting zoom and the centre's limits depend on the
    // window's size.
    ShowNewPicture();
}

void ComparisonWindow::Follow(int steps, QPointF centre)
{
    // Steps, not a zoom, are taken over, so this window can keep a scale of its own. With a fit of
    // -3, four steps down from -2 end at -3.
    zoom_ = std::clamp(zoom_ + steps, FitZoom(), kLargestZoom);
    centre_ = centre;
    ClampCentre();
    update();
}

void ComparisonWindow::ShowNewPicture()
{
    const ImageView* source = group_->Source();
    const QString name = source ? QFileInfo(source->FileName()).fileName() : QString();
    setWindowTitle(name.isEmpty() ? parentWidget()->windowTitle() : name);
    zoom_ = FitZoom();
    centre_ = group_->Centre();
    ClampCentre();
    update();
}

QSize ComparisonWindow::PictureSize() const
{
    // The source's size decides; the result's counts only where there is no source with a picture.
    // With neither, the size returned is invalid, which callers test for.
    for (const ImageView* view : {group_->Source(), group_->Result()})
        if (view && view->BitmapSize().isValid())
            return view->BitmapSize();
    return {};
}

int ComparisonWindow::FitZoom() const
{
    const QSize picture = PictureSize();
    return picture.isValid() ? comparison_.FitZoom(picture.width(), picture.height(), width(), height()) : 0;
}

std::optional<Pane> ComparisonWindow::PaneAt(QPoint point) const
{
    for (const Pane& pane : comparison_.Panes(width(), height()))
        if (QRect(pane.area.left, pane.area.top, pane.area.width, pane.area.height).contains(point))
            return pane;
    return std::nullopt;
}

PartInPane ComparisonWindow::PartIn(const Pane& pane) const
{
    const QSize picture = PictureSize();
    if (!picture.isValid())
        return {};
    return PartShown(picture.width(), picture.height(), zoom_, centre_.x(), centre_.y(), pane.area.width,
                     pane.area.height);
}

std::optional<QPoint> ComparisonWindow::PixelAt(QPoint point) const
{
    const std::optional<Pane> pane = PaneAt(point);
    if (!pane)
        return std::nullopt;
    // With a pane at 100, its part 20 further in and zoomedLeft 40, window x 130 is 10 into the
    // part and 50 in the zoomed picture, which at zoom 1 is picture pixel 25.
    const PartInPane part = PartIn(*pane);
    const QPoint inPart = point - QPoint(pane->area.left + part.left, pane->area.top + part.top);
    if (!QRect(0, 0, part.width, part.height).contains(inPart))
        return std::nullopt;
    return QPoint(static_cast<int>(PictureCoordinate(part.zoomedLeft + inPart.x(), zoom_)),
                  static_cast<int>(PictureCoordinate(part.zoomedTop + inPart.y(), zoom_)));
}

void ComparisonWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    try {
        if (canvas_.size() != size())
            canvas_ = QImage(size(), QImage::Format_RGB32);
        // QImage reports a failed allocation by being null, not by throwing, so the exception is
        // raised here. The handler also takes the one from a buffer that cannot grow in DrawPane.
        if (canvas_.isNull())
            throw std::bad_alloc();
        for (const Pane& pane : comparison_.Panes(width(), height()))
            DrawPane(pane);
        painter.drawImage(0, 0, canvas_);
    } catch (const std::bad_alloc&) {
        // Without the memory for a large window's pixels, it stays grey until
        // the next paint.
        canvas_ = QImage();
        painter.fillRect(rect(), kAround);
    }
}

void ComparisonWindow::DrawPane(const Pane& pane)
{
    const PartInPane part = PartIn(pane);
    ImageView* source = group_->Source();
    ImageView* result = group_->Result();
    // A difference pane draws the result first and has the source compared with it further down.
    ImageView* view = pane.content == PaneContent::Source ? source : result;
    const QRect area(pane.area.left, pane.area.top, pane.area.width, pane.area.height);
    // An empty rectangle means nothing to draw: the whole pane turns grey and the function returns
    // before a null view could be used.
    const QRect shown = part.width > 0 && part.height > 0 && view && view->BitmapSize().isValid()
                            ? QRect(area.left() + part.left, area.top() + part.top, part.width, part.height)
                            : QRect();
    // Only around the picture: the picture's part is written over in full.
    QPainter around(&canvas_);
    for (const QRect& rect : QRegion(area).subtracted(shown))
        around.fillRect(rect, kAround);
    if (shown.isEmpty())
        return;
    const QPoint from(static_cast<int>(part.zoomedLeft), static_cast<int>(part.zoomedTop));
    const QSize size(part.width, part.height);
    const std::int64_t rowBytes = 3 * std::int64_t{part.width};
    const auto rows = [&](std::vector<std::uint8_t>& pixels) {
        // The buffers are members and keep their capacity, so later panes and paints of the same
        // size allocate nothing. The rows returned point into the vector and hold until it is next
        // resized.
        pixels.resize(static_cast<std::size_t>(rowBytes) * part.height);
        return PixelRows{pixels.data(), rowBytes, part.width, part.height};
    };
    const PixelRows drawn = rows(drawn_);
    view->DrawPart(zoom_, from, size, drawn_.data(), rowBytes);
    if (pane.content == PaneContent::Difference) {
        const PixelRows original = rows(original_);
        // Without a source of the same zoomed size, the result is compared with black; the fill is
        // needed because the buffer may still hold an earlier pane's pixels.
        if (source && source->ZoomedSize(zoom_) == result->ZoomedSize(zoom_))
            source->DrawPart(zoom_, from, size, original_.data(), rowBytes);
        else
            std::fill(original_.begin(), original_.end(), 0);
        // The result's rows are input and target at once, which saves a third buffer.
        WriteDifference(original, drawn, comparison_.Factor(), drawn_.data(), rowBytes);
    }
    // A canvas pixel takes four bytes, hence 4 * left; the row distance is the canvas's, not the
    // part's.
    WriteAsRgb32(drawn, canvas_.scanLine(shown.top()) + 4 * shown.left(), canvas_.bytesPerLine());
}

void ComparisonWindow::resizeEvent(QResizeEvent*)
{
    // A larger window can raise the smallest zoom allowed, say from -3 to -2. The group is not
    // told, so the views stay as they are.
    zoom_ = std::max(zoom_, FitZoom());
    ClampCentre();
}

void ComparisonWindow::Do(ComparisonAction action)
{
    comparison_.Do(action);
    // The action may change the panes' size and with it the fit. If that rises from -3 to -2 while
    // zoom_ is -3, the group hears of one step.
    const int zoom = std::max(zoom_, FitZoom());
    const int steps = zoom - zoom_;
    zoom_ = zoom;
    Changed(steps);
}

void ComparisonWindow::ZoomTo(int zoom, std::optional<QPoint> anchor)
{
    zoom = std::clamp(zoom, FitZoom(), kLargestZoom);
    if (zoom == zoom_)
        return;
    // Counted after the clamp, so the group is told the steps really taken: from -2 with a fit of
    // -3, a request for -5 reports -1.
    const int steps = zoom - zoom_;
    if (const std::optional<Pane> pane = anchor ? PaneAt(*anchor) : std::nullopt) {
        // The picture point under the anchor stays, at its distance from the
        // pane's middle.
        const PartInPane part = PartIn(*pane);
        // Uses the old zoom_, which must not be set before this. Dividing by the old scale turns
        // the place in the zoomed picture into a picture point, with its fraction kept.
        const QPointF inPart = QPointF(*anchor) - QPointF(pane->area.left + part.left, pane->area.top + part.top);
        const QPointF point = (QPointF(part.zoomedLeft, part.zoomedTop) + inPart) / std::ldexp(1.0, zoom_);
        const QPointF fromMiddle = QPointF(*anchor)
                                   - QPointF(pane->area.left + pane->area.width / 2.0,
                                             pane->area.top + pane->area.height / 2.0);
        // Going from zoom 0 to 1 with picture point 300 lying 50 pixels right of the middle, the
        // centre becomes 300 - 50 / 2 = 275; the point is then (300 - 275) * 2 = 50 pixels right
        // again.
        centre_ = point - fromMiddle / std::ldexp(1.0, zoom);
    }
    zoom_ = zoom;
    ClampCentre();
    Changed(steps);
}

void ComparisonWindow::ToggleFit(std::optional<QPoint> anchor)
{
    // Where the picture fits at full size, FitZoom is 0 and both choices lead to 1:1.
    ZoomTo(zoom_ == FitZoom() ? 0 : FitZoom(), anchor);
}

void ComparisonWindow::MoveBy(QPoint delta)
{
    const QPointF before = centre_;
    // Screen pixels become picture pixels: at zoom 2, a move of 8 shifts the centre by 2.
    centre_ += QPointF(delta) / std::ldexp(1.0, zoom_);
    ClampCentre();
    // At the picture's edge the clamp takes the move back, and then nothing is repainted or passed
    // on.
    if (centre_ != before)
        Changed(0);
}

void ComparisonWindow::ClampCentre()
{
    const QSize picture = PictureSize();
    if (!picture.isValid())
        return;
    // The first pane's size sets the limits for all of them.
    const PixelRect pane = comparison_.Panes(width(), height()).front().area;
    // On an axis where the zoomed picture is smaller than the pane, the
    // middle stays where the views have it, for the next zoom.
    const auto clamped = [zoom = zoom_](double centre, int length, int paneLength) {
        // Half the pane in picture pixels: a pane of 400 at zoom 1 gives 100, so in a picture 1000
        // wide the centre stays within 100 and 900. The length test also keeps the lower limit
        // below the upper, as std::clamp requires.
        const double half = std::ldexp(paneLength / 2.0, -zoom);
        return ZoomedLength(length, zoom) <= paneLength ? centre : std::clamp(centre, half, length - half);
    };
    centre_ = {clamped(centre_.x(), picture.width(), pane.width), clamped(centre_.y(), picture.height(), pane.height)};
}

void ComparisonWindow::Changed(int steps)
{
    update();
    group_->Follow(steps, centre_);
}

void ComparisonWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragFrom_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void ComparisonWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (dragFrom_) {
        // Start minus point, because the picture goes with the hand: a drag to the right moves the
        // centre left.
        MoveBy(*dragFrom_ - point);
        // The next move counts from here, or the distance already covered would be added again.
        dragFrom_ = point;
    }
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

void ComparisonWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a double click finds no drag, as Qt sends mouseDoubleClickEvent in
    // place of the second press.
    if (event->button() != Qt::LeftButton || !dragFrom_) {
        event->ignore();
        return;
    }
    dragFrom_.reset();
    unsetCursor();
}

void ComparisonWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    Dispatch([&] { ToggleFit(point); });
}

void ComparisonWindow::wheelEvent(QWheelEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->modifiers() & Qt::ControlModifier) {
        // The sideways angle is used only when the vertical one is 0.
        const QPoint angle = event->angleDelta();
        if (const int steps = zoomWheel_.Turn(angle.y() != 0 ? angle.y() : angle.x()))
            Dispatch([&] { ZoomTo(zoom_ + steps, point); });
    } else {
        const std::optional<Pane> pane = PaneAt(point);
        MoveBy(-WheelMovement(*event, pane ? QSize(pane->area.width, pane->area.height) : size()));
    }
    // Zooming or scrolling puts another pixel under a pointer that has not moved, so the reading
    // is renewed here too.
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

bool ComparisonWindow::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    ShowReading(help->pos(), help->globalPos());
    return true;
}

void ComparisonWindow::ShowReading(QPoint point, QPoint globalPoint)
{
    // The keys always, under the reading of the pixel where there is one.
    QString text = QString::fromStdString(ComparisonKeysText());
    if (const std::optional<QPoint> pixel = PixelAt(point)) {
        const std::vector<LabelledPixel> values = group_->Values(*pixel);
        if (!values.empty())
            text = QString::fromStdString(PointerReading(pixel->x(), pixel->y(), values, zoom_)) + "\n\n" + text;
    }
    // The one-pixel rectangle makes Qt hide the tip once the pointer leaves it, unless a move
    // shows a new reading first.
    QToolTip::showText(globalPoint, text, this, QRect(point, QSize(1, 1)));
}

void ComparisonWindow::ListenToKeys()
{
    const auto listen = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The action is copied into the connection, since listen's parameter is gone by the time a
        // key is pressed.
        QObject::connect(shortcut, &QShortcut::activated, this, [this, action] { Dispatch([&] { action(); }); });
    };
    for (const ComparisonKey& key : ComparisonKeys())
        listen(QKeySequence(QString::fromUtf8(key.keys)), [this, action = key.action] { Do(action); });
    // The keys zoom about the panes' middle, where the views' middle is.
    listen(QKeySequence(Qt::Key_Plus), [this] { ZoomTo(zoom_ + 1, std::nullopt); });
    // On many keyboards plus is the shifted equals key, so zooming in works without Shift as well.
    listen(QKeySequence(Qt::Key_Equal), [this] { ZoomTo(zoom_ + 1, std::nullopt); });
    listen(QKeySequence(Qt::Key_Minus), [this] { ZoomTo(zoom_ - 1, std::nullopt); });
    listen(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ToggleFit(std::nullopt); });
    listen(QKeySequence(Qt::Key_F2), [this] { close(); });
    listen(QKeySequence(Qt::Key_Escape), [this] { close(); });
}
