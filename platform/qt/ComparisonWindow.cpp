#include "ComparisonWindow.h"

#include "ImageView.h"
#include "QtBridge.h"
#include "ZoomedPicture.h"

#include <ParallelRows.h>

#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The grey around a picture smaller than its pane.
constexpr QRgb kAround = 0xFF404040;

// Rows of a pane drawn at a time: a band of the widest window's pixels
// stays in the second-level cache.
constexpr int kBandRows = 8;

// Fills `rect` of `image`, 32-bit pixels, with `colour`: a large window's
// grey across the cores.
void Fill(QImage& image, QRect rect, QRgb colour)
{
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(rect.width()) * rect.height();
    ForEachRowRangeInParallel(rect.height(), bytes, [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<int>(begin); y < end; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(rect.top() + y)) + rect.left(), rect.width(), colour);
    });
}

} // namespace

ComparisonWindow::ComparisonWindow(std::shared_ptr<ViewGroup> group, QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Window), group_(std::move(group))
{
    setObjectName(QStringLiteral("Comparison"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const QRect screen = mainWindow.screen()->geometry();
    const QSize size = screen.size() * 0.9;
    resize(size);
    move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    ListenToKeys();
    ShowNewPicture();
}

void ComparisonWindow::Follow(int steps, QPointF centre)
{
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
    const PartInPane part = PartIn(*pane);
    const QPoint inPart = point - QPoint(pane->area.left + part.left, pane->area.top + part.top);
    if (!QRect(0, 0, part.width, part.height).contains(inPart))
        return std::nullopt;
    return QPoint(static_cast<int>(PictureCoordinate(part.zoomedLeft + inPart.x(), zoom_)),
                  static_cast<int>(PictureCoordinate(part.zoomedTop + inPart.y(), zoom_)));
}

namespace {

// The image that `painter` paints on, and where the window's top-left corner
// is in it, if the window's pixels can be written there as they are: 32-bit
// 0xffRRGGBB pixels, one a window pixel, the whole window inside. So is the
// window's own store of pixels on the screen, which then takes a redraw
// without one more copy of it.
std::optional<std::pair<QImage*, QPoint>> WritableImage(QPainter& painter, QSize window)
{
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    const QImage::Format format = image->format();
    if (transform.type() > QTransform::TxTranslate || image->devicePixelRatio() != 1.0
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        || !image->rect().contains(QRect(offset, window)))
        return std::nullopt;
    return std::pair{image, offset};
}

} // namespace

void ComparisonWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    try {
        if (const auto writable = WritableImage(painter, size())) {
            canvas_ = QImage();
            for (const Pane& pane : comparison_.Panes(width(), height()))
                DrawPane(pane, *writable->first, writable->second);
            return;
        }
        if (canvas_.size() != size())
            canvas_ = QImage(size(), QImage::Format_RGB32);
        if (canvas_.isNull())
            throw std::bad_alloc();
        for (const Pane& pane : comparison_.Panes(width(), height()))
            DrawPane(pane, canvas_, QPoint());
        painter.drawImage(0, 0, canvas_);
    } catch (const std::bad_alloc&) {
        // Without the memory for a large window's pixels, it stays grey until
        // the next paint.
        canvas_ = QImage();
        painter.fillRect(rect(), QColor::fromRgb(kAround));
    }
}

void ComparisonWindow::DrawPane(const Pane& pane, QImage& target, QPoint offset)
{
    const PartInPane part = PartIn(pane);
    ImageView* source = group_->Source();
    ImageView* result = group_->Result();
    ImageView* view = pane.content == PaneContent::Source ? source : result;
    const QRect area(pane.area.left, pane.area.top, pane.area.width, pane.area.height);
    const QRect shown = part.width > 0 && part.height > 0 && view && view->BitmapSize().isValid()
                            ? QRect(area.left() + part.left, area.top() + part.top, part.width, part.height)
                            : QRect();
    // Only around the picture: the picture's part is written over in full.
    for (const QRect& rect : QRegion(area).subtracted(shown))
        Fill(target, rect.translated(offset), kAround);
    if (shown.isEmpty())
        return;
    const QPoint from(static_cast<int>(part.zoomedLeft), static_cast<int>(part.zoomedTop));
    const QSize size(part.width, part.height);
    const bool difference = pane.content == PaneContent::Difference;
    const bool sameSize = source && source->ZoomedSize(zoom_) == result->ZoomedSize(zoom_);
    const ImageView::Drawing drawing = view->PrepareToDraw(zoom_, size);
    const ImageView::Drawing sourceDrawing =
        difference && sameSize ? source->PrepareToDraw(zoom_, size) : ImageView::Drawing::Exact;
    const QPoint at = shown.topLeft() + offset;
    std::uint8_t* const first = target.scanLine(at.y()) + 4 * at.x();
    const std::int64_t targetRowBytes = target.bytesPerLine();
    const std::int64_t rowBytes = 3 * std::int64_t{part.width};
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(part.width) * part.height * (difference ? 3 : 2);
    // Bands of a few rows, each drawn and written to the screen's pixels at
    // once while its rows are in the cache; the bands across the cores.
    ForEachRowRangeInParallel(part.height, bytes, [&](std::int64_t begin, std::int64_t end) {
        const auto band = static_cast<int>(std::min<std::int64_t>(kBandRows, end - begin));
        std::vector<std::uint8_t> drawn(static_cast<std::size_t>(rowBytes) * band);
        std::vector<std::uint8_t> original(difference ? drawn.size() : 0);
        for (auto y = static_cast<int>(begin); y < end; y += band) {
            const auto rows = static_cast<int>(std::min<std::int64_t>(band, end - y));
            const QPoint bandFrom = from + QPoint(0, y);
            const QSize bandSize(part.width, rows);
            view->DrawPrepared(drawing, zoom_, bandFrom, bandSize, drawn.data(), rowBytes);
            const PixelRows drawnRows{drawn.data(), rowBytes, part.width, rows};
            std::uint8_t* const out = first + y * targetRowBytes;
            if (!difference) {
                WriteAsRgb32(drawnRows, out, targetRowBytes);
                continue;
            }
            if (sameSize)
                source->DrawPrepared(sourceDrawing, zoom_, bandFrom, bandSize, original.data(), rowBytes);
            WriteDifference({original.data(), rowBytes, part.width, rows}, drawnRows, comparison_.Factor(), out,
                            targetRowBytes);
        }
    });
}

void ComparisonWindow::resizeEvent(QResizeEvent*)
{
    zoom_ = std::max(zoom_, FitZoom());
    ClampCentre();
}

void ComparisonWindow::Do(ComparisonAction action)
{
    comparison_.Do(action);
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
    const int steps = zoom - zoom_;
    if (const std::optional<Pane> pane = anchor ? PaneAt(*anchor) : std::nullopt) {
        // The picture point under the anchor stays, at its distance from the
        // pane's middle.
        const PartInPane part = PartIn(*pane);
        const QPointF inPart = QPointF(*anchor) - QPointF(pane->area.left + part.left, pane->area.top + part.top);
        const QPointF point = (QPointF(part.zoomedLeft, part.zoomedTop) + inPart) / std::ldexp(1.0, zoom_);
        const QPointF fromMiddle = QPointF(*anchor)
                                   - QPointF(pane->area.left + pane->area.width / 2.0,
                                             pane->area.top + pane->area.height / 2.0);
        centre_ = point - fromMiddle / std::ldexp(1.0, zoom);
    }
    zoom_ = zoom;
    ClampCentre();
    Changed(steps);
}

void ComparisonWindow::ToggleFit(std::optional<QPoint> anchor)
{
    ZoomTo(zoom_ == FitZoom() ? 0 : FitZoom(), anchor);
}

void ComparisonWindow::MoveBy(QPoint delta)
{
    const QPointF before = centre_;
    centre_ += QPointF(delta) / std::ldexp(1.0, zoom_);
    ClampCentre();
    if (centre_ != before)
        Changed(0);
}

void ComparisonWindow::ClampCentre()
{
    const QSize picture = PictureSize();
    if (!picture.isValid())
        return;
    const PixelRect pane = comparison_.Panes(width(), height()).front().area;
    // On an axis where the zoomed picture is smaller than the pane, the
    // middle stays where the views have it, for the next zoom.
    const auto clamped = [zoom = zoom_](double centre, int length, int paneLength) {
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
        MoveBy(*dragFrom_ - point);
        dragFrom_ = point;
    }
    if (QToolTip::isVisible())
        ShowReading(point, event->globalPosition().toPoint());
}

void ComparisonWindow::mouseReleaseEvent(QMouseEvent* event)
{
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
        const QPoint angle = event->angleDelta();
        if (const int steps = zoomWheel_.Turn(angle.y() != 0 ? angle.y() : angle.x()))
            Dispatch([&] { ZoomTo(zoom_ + steps, point); });
    } else {
        const std::optional<Pane> pane = PaneAt(point);
        MoveBy(-WheelMovement(*event, pane ? QSize(pane->area.width, pane->area.height) : size()));
    }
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
    QToolTip::showText(globalPoint, text, this, QRect(point, QSize(1, 1)));
}

void ComparisonWindow::ListenToKeys()
{
    const auto listen = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, action] { Dispatch([&] { action(); }); });
    };
    for (const ComparisonKey& key : ComparisonKeys())
        listen(QKeySequence(QString::fromUtf8(key.keys)), [this, action = key.action] { Do(action); });
    // The keys zoom about the panes' middle, where the views' middle is.
    listen(QKeySequence(Qt::Key_Plus), [this] { ZoomTo(zoom_ + 1, std::nullopt); });
    listen(QKeySequence(Qt::Key_Equal), [this] { ZoomTo(zoom_ + 1, std::nullopt); });
    listen(QKeySequence(Qt::Key_Minus), [this] { ZoomTo(zoom_ - 1, std::nullopt); });
    listen(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ToggleFit(std::nullopt); });
    listen(QKeySequence(Qt::Key_F2), [this] { close(); });
    listen(QKeySequence(Qt::Key_Escape), [this] { close(); });
}
