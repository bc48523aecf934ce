/*
 * Shows two pictures, the source with its result or the result before a change with the result
 * now, side by side, one at a time, or as their difference, with a status line and optional
 * histograms below. The mode and pair are kept in comparison_, and the layout, drawing and
 * readings ask it for the panes. Zoom and movement commands go out to the shared navigation_ and
 * come back through Follow, which sets zoom_ and centre_. Changes of a picture come in through
 * PictureChanged, which drops the counts made from it and asks for a redraw. DrawPane writes the
 * pixels on several threads, while the rest of the window's state belongs to the window's thread.
 */
#include "ComparisonWindow.h"

#include "HistogramView.h"
#include "QtBridge.h"
#include "ZoomedPicture.h"

#include <ParallelRows.h>

#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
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

// The status line's height, in screen pixels, and the histograms'.
constexpr int kStatusHeight = 22;
constexpr int kHistogramsHeight = 150;

// Rows of a pane drawn at a time: a band of the widest window's pixels
// stays in the second-level cache.
constexpr int kBandRows = 8;

// Fills `rect` of `image`, 32-bit pixels, with `colour`: a large window's
// grey across the cores.
void Fill(QImage& image, QRect rect, QRgb colour)
{
    // Multiplied as std::size_t from the first factor, so that the area of a large window is not
    // computed in int.
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(rect.width()) * rect.height();
    ForEachRowRangeInParallel(rect.height(), bytes, [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<int>(begin); y < end; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(rect.top() + y)) + rect.left(), rect.width(), colour);
    });
}

} // namespace

// Builds the children, sizes the window, and only then registers its callbacks and shows the
// picture, since FitZoom() needs the final size and the callbacks use the status line and the
// histograms. Each callback holds a plain `this` and is registered under that pointer, the key by
// which the destructor takes it back.
ComparisonWindow::ComparisonWindow(ComparedPictures pictures, std::shared_ptr<Navigation> navigation,
                                   QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Window), pictures_(std::move(pictures)), navigation_(std::move(navigation)),
      pointer_(*this, *this), status_(new QLabel(this)), histograms_(new HistogramView(this))
{
    setObjectName(QStringLiteral("Comparison"));
    // Closing the window destroys it, so it must be made with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt no longer clears the background before a paint, so paintEvent must write each pixel of
    // the pictures' area itself, the grey around a picture included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    status_->setObjectName(QStringLiteral("ComparisonStatus"));
    status_->setAutoFillBackground(true);
    status_->setContentsMargins(6, 0, 6, 0);
    status_->setTextFormat(Qt::PlainText);
    histograms_->hide();
    // With an interval of 0 the timeout comes from the event loop after the events already
    // waiting, and a start() while it is pending begins it anew. Several changes reported in one
    // go therefore lead to one count of the pixels, not one each.
    recount_.setSingleShot(true);
    recount_.setInterval(0);
    QObject::connect(&recount_, &QTimer::timeout, this, [this] { UpdateHistograms(); });
    histograms_->OnReading = [this](const std::string& reading) {
        histogramReading_ = reading;
        UpdateStatus();
    };
    const QRect screen = mainWindow.screen()->geometry();
    const QSize size = screen.size() * 0.9;
    resize(size);
    move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    // Called by hand because Qt holds back the resize event of a window that is not visible yet,
    // while width() and height() already give the new size.
    Arrange();
    ListenToKeys();
    navigation_->Observe(this, [this](Navigation::Change change) { Follow(change); });
    for (const auto& drawn : {pictures_.source, pictures_.result, pictures_.before})
        if (drawn)
            drawn->OnChange(this, [this, which = drawn.get()](DrawnPicture::Change change) {
                PictureChanged(*which, change);
            });
    if (pictures_.runs)
        pictures_.runs->Add(this, [this] { UpdateStatus(); });
    ShowNewPicture();
}

// The navigation and the pictures are shared and may outlive this window. Without these calls they
// would later call lambdas whose `this` is gone.
ComparisonWindow::~ComparisonWindow()
{
    navigation_->Forget(this);
    for (const auto& drawn : {pictures_.source, pictures_.result, pictures_.before})
        if (drawn)
            drawn->Forget(this);
    if (pictures_.runs)
        pictures_.runs->Forget(this);
}

void ComparisonWindow::PictureChanged(const DrawnPicture& which, DrawnPicture::Change change)
{
    // A change of kind Copies leaves the counts standing; any other kind drops those of the
    // picture that changed, found by comparing addresses.
    if (change != DrawnPicture::Change::Copies) {
        // Each picture's counts are made again only once it changed.
        (&which == pictures_.source.get() ? sourceCounts_
         : &which == pictures_.result.get() ? resultCounts_
                                            : beforeCounts_)
            .reset();
        // The difference is made from two pictures, so a change in either makes it out of date.
        differenceCounts_.reset();
    }
    // Only a new source picture puts the view back to the fit scale. A new result keeps the zoom
    // and the place, so that the same spot can be compared before and after.
    if (change == DrawnPicture::Change::Picture && &which == pictures_.source.get())
        ShowNewPicture();
    if (comparison_.ShowsHistograms())
        recount_.start();
    UpdateStatus();
    update();
}

DrawnPicture* ComparisonWindow::First() const
{
    if (comparison_.Pair() == ComparedPair::SourceAndResult)
        return pictures_.source.get();
    // Null means that there is no earlier result to compare with. DrawPane then leaves the panes
    // that need it grey, DrawNotes explains them, and UpdateStatus says so in words.
    return pictures_.hasBefore && pictures_.hasBefore() ? pictures_.before.get() : nullptr;
}

DrawnPicture* ComparisonWindow::Second() const
{
    return pictures_.result.get();
}

// Applies what the navigation reports, including the moves this window itself asked for. The zoom
// comes as steps and not as a level, since this window has a fit scale of its own: at zoom -1 with
// a fit of -2, three steps out would give -4 and stop at -2.
void ComparisonWindow::Follow(Navigation::Change change)
{
    if (change.newPicture) {
        ShowNewPicture();
        return;
    }
    zoom_ = std::clamp(zoom_ + change.steps, FitZoom(), kLargestZoom);
    centre_ = Clamped(navigation_->Centre(), zoom_);
    pointer_.UpdateCursor();
    UpdateStatus();
    update();
}

void ComparisonWindow::ShowNewPicture()
{
    const QString name = pictures_.source ? QFileInfo(pictures_.source->FileName()).fileName() : QString();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Comparison") : name);
    // The zoom is set before the centre, because Clamped() allows a different range of centres at
    // each zoom.
    zoom_ = FitZoom();
    centre_ = Clamped(navigation_->Centre(), zoom_);
    pointer_.UpdateCursor();
    UpdateHistograms();
    UpdateStatus();
    update();
}

QRect ComparisonWindow::PicturesArea() const
{
    // With the histograms shown, 22 + 150 = 172 pixels are taken from below, so a window 600 high
    // leaves 428 for the pictures. A window lower than that still gets one row, which keeps the
    // panes from a height of zero or less.
    const int below = kStatusHeight + (comparison_.ShowsHistograms() ? kHistogramsHeight : 0);
    return QRect(0, 0, width(), std::max(1, height() - below));
}

void ComparisonWindow::Arrange()
{
    const QRect pictures = PicturesArea();
    histograms_->setGeometry(0, pictures.bottom() + 1, width(), kHistogramsHeight);
    histograms_->setVisible(comparison_.ShowsHistograms());
    status_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}

QSize ComparisonWindow::PictureSize() const
{
    // The source's size counts first, and the result's only when there is no source bitmap. Zoom,
    // clamping and the parts shown all follow this one size, so that both panes show the same
    // place.
    for (const DrawnPicture* drawn : {pictures_.source.get(), pictures_.result.get()})
        if (drawn && drawn->BitmapSize().isValid())
            return drawn->BitmapSize();
    return {};
}

int ComparisonWindow::FitZoom() const
{
    const QSize picture = PictureSize();
    const QRect area = PicturesArea();
    return picture.isValid() ? comparison_.FitZoom(picture.width(), picture.height(), area.width(), area.height())
                             : 0;
}

std::optional<Pane> ComparisonWindow::PaneAt(QPoint point) const
{
    const QRect area = PicturesArea();
    for (const Pane& pane : comparison_.Panes(area.width(), area.height()))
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
    // Goes from the window's pixels to those of the part drawn: with a pane at 400 and the part 50
    // into it, a pointer at 460 is at 10 in the part. Adding a zoomedLeft of 200 gives column 210
    // of the zoomed picture, which PictureCoordinate takes back to a picture pixel. A point on the
    // grey gives no pixel.
    const QPoint inPart = point - QPoint(pane->area.left + part.left, pane->area.top + part.top);
    if (!QRect(0, 0, part.width, part.height).contains(inPart))
        return std::nullopt;
    return QPoint(static_cast<int>(PictureCoordinate(part.zoomedLeft + inPart.x(), zoom_)),
                  static_cast<int>(PictureCoordinate(part.zoomedTop + inPart.y(), zoom_)));
}

std::vector<LabelledPixel> ComparisonWindow::Values(QPoint pixel) const
{
    // Holds the first picture's value before the second's, and leaves out a picture that is absent
    // or gives no value there, so it may have two entries, one or none.
    std::vector<LabelledPixel> values;
    if (const DrawnPicture* first = First())
        if (std::optional<LabelledPixel> value = first->PixelValue(pixel, comparison_.FirstName()))
            values.push_back(std::move(*value));
    if (const DrawnPicture* second = Second())
        if (std::optional<LabelledPixel> value = second->PixelValue(pixel, comparison_.SecondName()))
            values.push_back(std::move(*value));
    return values;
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
    // The cast below is valid only for a device that is a QImage, which this type check
    // establishes.
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    const QImage::Format format = image->format();
    // DrawPane writes through plain pointers, past the painter's transform and clipping. So a
    // scale or rotation, another pixel ratio, another pixel layout or a window reaching outside
    // the image must each lead to the canvas instead.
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
        const QRect area = PicturesArea();
        if (const auto writable = WritableImage(painter, size())) {
            // The canvas is not needed while the window's pixels are written directly, so its
            // memory is given back.
            canvas_ = QImage();
            for (const Pane& pane : comparison_.Panes(area.width(), area.height()))
                DrawPane(pane, *writable->first, writable->second);
            DrawNotes(painter);
            return;
        }
        // The canvas is kept from one paint to the next and made anew only when the window's size
        // has changed.
        if (canvas_.size() != size())
            canvas_ = QImage(size(), QImage::Format_RGB32);
        // QImage reports a failed allocation by being null, not by throwing. Raised here as
        // bad_alloc, it ends in the same handler as a failed allocation of the band buffers.
        if (canvas_.isNull())
            throw std::bad_alloc();
        for (const Pane& pane : comparison_.Panes(area.width(), area.height()))
            DrawPane(pane, canvas_, QPoint());
        painter.drawImage(0, 0, canvas_);
        // The notes come last, since the panes' pixels, grey included, would cover them.
        DrawNotes(painter);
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
    DrawnPicture* const first = First();
    DrawnPicture* const second = Second();
    const bool difference = pane.content == PaneContent::Difference;
    DrawnPicture* const drawn = pane.content == PaneContent::Source ? first : second;
    // A difference needs both pictures, the other contents only their own. When one is missing,
    // `shown` stays empty and the whole pane is filled with grey.
    const bool drawable = drawn && drawn->BitmapSize().isValid() && (!difference || first);
    const QRect area(pane.area.left, pane.area.top, pane.area.width, pane.area.height);
    const QRect shown = part.width > 0 && part.height > 0 && drawable
                            ? QRect(area.left() + part.left, area.top() + part.top, part.width, part.height)
                            : QRect();
    // Only around the picture: the picture's part is written over in full.
    for (const QRect& rect : QRegion(area).subtracted(shown))
        Fill(target, rect.translated(offset), kAround);
    if (shown.isEmpty())
        return;
    const QPoint from(static_cast<int>(part.zoomedLeft), static_cast<int>(part.zoomedTop));
    const QSize size(part.width, part.height);
    // Pixels can be subtracted one by one only when both pictures have the same size at this zoom.
    // Otherwise the first is not drawn, and its rows stay at the zeros they were made with.
    const bool sameSize = first && first->ZoomedSize(zoom_) == second->ZoomedSize(zoom_);
    // Prepared once, before the bands go to the cores, and then shared by all of them.
    const DrawnPicture::Drawing drawing = drawn->PrepareToDraw(zoom_, size);
    // The value Exact only fills the variable when the first picture is not drawn; it is not read
    // then.
    const DrawnPicture::Drawing originalDrawing =
        difference && sameSize ? first->PrepareToDraw(zoom_, size) : DrawnPicture::Drawing::Exact;
    const QPoint at = shown.topLeft() + offset;
    // The address of the part's first pixel, at 4 bytes a pixel. Each band finds its rows from it
    // by y * targetRowBytes, so the threads write to separate rows.
    std::uint8_t* const out0 = target.scanLine(at.y()) + 4 * at.x();
    const std::int64_t targetRowBytes = target.bytesPerLine();
    const std::int64_t rowBytes = 3 * std::int64_t{part.width};
    // Counts two buffers of 4 bytes a pixel, or three for a difference, as the size of the work: a
    // part of 1000 x 500 gives 4,000,000 bytes, or 6,000,000.
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(part.width) * part.height * (difference ? 3 : 2);
    // Bands of a few rows, each drawn and written to the screen's pixels at
    // once while its rows are in the cache; the bands across the cores.
    ForEachRowRangeInParallel(part.height, bytes, [&](std::int64_t begin, std::int64_t end) {
        // A range shorter than a band gets buffers of its own length. One of 20 rows gets buffers
        // of 8 and draws 8, 8 and 4 rows. The buffers are made inside the range, so that no two
        // threads share them.
        const auto band = static_cast<int>(std::min<std::int64_t>(kBandRows, end - begin));
        std::vector<std::uint8_t> drawnRows(static_cast<std::size_t>(rowBytes) * band);
        std::vector<std::uint8_t> originalRows(difference ? drawnRows.size() : 0);
        for (auto y = static_cast<int>(begin); y < end; y += band) {
            const auto rows = static_cast<int>(std::min<std::int64_t>(band, end - y));
            const QPoint bandFrom = from + QPoint(0, y);
            const QSize bandSize(part.width, rows);
            drawn->DrawPrepared(drawing, zoom_, bandFrom, bandSize, drawnRows.data(), rowBytes);
            const PixelRows drawnBand{drawnRows.data(), rowBytes, part.width, rows};
            std::uint8_t* const out = out0 + y * targetRowBytes;
            if (!difference) {
                WriteAsRgb32(drawnBand, out, targetRowBytes);
                continue;
            }
            if (sameSize)
                first->DrawPrepared(originalDrawing, zoom_, bandFrom, bandSize, originalRows.data(), rowBytes);
            WriteDifference({originalRows.data(), rowBytes, part.width, rows}, drawnBand, comparison_.Factor(), out,
                            targetRowBytes);
        }
    });
}

void ComparisonWindow::DrawNotes(QPainter& painter)
{
    const QRect area = PicturesArea();
    const auto note = [&](const Pane& pane, const QString& text) {
        painter.setPen(QColor(0xe0, 0xe0, 0xe0));
        painter.drawText(QRect(pane.area.left, pane.area.top, pane.area.width, pane.area.height).adjusted(20, 0, -20, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, text);
    };
    for (const Pane& pane : comparison_.Panes(area.width(), area.height())) {
        // Without any picture each pane gets the general note. Otherwise only panes that need the
        // missing first picture get one, since the result can be drawn without it.
        if (!PictureSize().isValid())
            note(pane, QStringLiteral("Open a picture first: this window compares the source with its result, "
                                      "and the result before a change with the result now."));
        else if (!First() && pane.content != PaneContent::Result)
            note(pane, QStringLiteral("No result before yet: once the result changes (a filter, \"4\" or \"5\", "
                                      "a new build's result), the result before the change shows here."));
    }
}

// Changes this window's own zoom and centre without telling the navigation, so that resizing it
// does not move the other views. The zoom is raised when the new fit scale is above it, and kept
// when the fit scale falls.
void ComparisonWindow::resizeEvent(QResizeEvent*)
{
    Arrange();
    zoom_ = std::max(zoom_, FitZoom());
    centre_ = Clamped(centre_, zoom_);
    pointer_.UpdateCursor();
}

void ComparisonWindow::Do(ComparisonAction action)
{
    // The mode changes first, because the layout, the fit scale and the clamping below are all
    // computed from it.
    comparison_.Do(action);
    Arrange();
    UpdateHistograms();
    UpdateStatus();
    // The fit scale of one pane differs from that of two, and the pictures'
    // height from that without the histograms.
    const int zoom = std::max(zoom_, FitZoom());
    // zoom_ is still the old level here, which makes the difference the number of steps; Follow
    // then writes the new one.
    navigation_->ZoomBy(zoom - zoom_, Clamped(centre_, zoom));
}

void ComparisonWindow::ZoomBy(int steps, std::optional<QPoint> anchor)
{
    const int zoom = std::clamp(zoom_ + steps, FitZoom(), kLargestZoom);
    // At either end of the range nothing is sent, so turning the wheel further does not shift the
    // centre.
    if (zoom == zoom_)
        return;
    QPointF centre = centre_;
    if (const std::optional<Pane> pane = anchor ? PaneAt(*anchor) : std::nullopt) {
        // The picture point under the anchor stays, at its distance from the
        // pane's middle.
        const PartInPane part = PartIn(*pane);
        const QPointF inPart = QPointF(*anchor) - QPointF(pane->area.left + part.left, pane->area.top + part.top);
        const QPointF point = (QPointF(part.zoomedLeft, part.zoomedTop) + inPart) / std::ldexp(1.0, zoom_);
        const QPointF fromMiddle = QPointF(*anchor)
                                   - QPointF(pane->area.left + pane->area.width / 2.0,
                                             pane->area.top + pane->area.height / 2.0);
        // On one axis, with a pane 400 wide at 0, zoom 0 and zoomedLeft 100, an anchor at 300 lies
        // on picture point 400 and 100 right of the middle. At zoom 1 those 100 pixels cover 50 of
        // the picture, so the centre becomes 350 and point 400 stays under the anchor.
        centre = point - fromMiddle / std::ldexp(1.0, zoom);
    }
    navigation_->ZoomBy(zoom - zoom_, Clamped(centre, zoom));
}

void ComparisonWindow::ToggleFit(std::optional<QPoint> anchor)
{
    // From the fit scale it goes to zoom 0, from any other to the fit scale. With a fit of -2,
    // zoom 1 gives -3 steps, and the next call gives +2.
    ZoomBy((zoom_ == FitZoom() ? 0 : FitZoom()) - zoom_, anchor);
}

void ComparisonWindow::MoveBy(QPoint delta)
{
    // The delta is in window pixels and the centre in picture pixels: 10 pixels move it by 5 at
    // zoom 1 and by 20 at zoom -1. At the picture's edge the clamped centre is unchanged, and the
    // navigation is not called.
    const QPointF moved = Clamped(centre_ + QPointF(delta) / std::ldexp(1.0, zoom_), zoom_);
    if (moved != centre_)
        navigation_->MoveTo(moved);
}

bool ComparisonWindow::Movable() const
{
    const QSize picture = PictureSize();
    const QRect area = PicturesArea();
    // The first pane stands for all of them here and in Clamped(), so the panes of one mode must
    // be equal in size, and there must be at least one.
    const PixelRect pane = comparison_.Panes(area.width(), area.height()).front().area;
    return picture.isValid()
           && (ZoomedLength(picture.width(), zoom_) > pane.width || ZoomedLength(picture.height(), zoom_) > pane.height);
}

QSize ComparisonWindow::PageAt(QPoint point) const
{
    const std::optional<Pane> pane = PaneAt(point);
    return pane ? QSize(pane->area.width, pane->area.height) : PicturesArea().size();
}

void ComparisonWindow::PointerAt(QPoint point, QPoint global)
{
    // Kept so that the status line can be made again for the same place when a picture changes
    // under a pointer at rest.
    pointerAt_ = point;
    UpdateStatus();
    // A tip already open follows the pointer; opening one is left to Qt's ToolTip event.
    if (QToolTip::isVisible())
        ShowReading(point, global);
}

QPointF ComparisonWindow::Clamped(QPointF centre, int zoom) const
{
    const QSize picture = PictureSize();
    if (!picture.isValid())
        return centre;
    const QRect area = PicturesArea();
    const PixelRect pane = comparison_.Panes(area.width(), area.height()).front().area;
    // On an axis where the zoomed picture is smaller than the pane, the
    // middle stays where the views have it, for the next zoom.
    const auto clamped = [zoom](double at, int length, int paneLength) {
        // Half the pane in picture pixels, the nearest the centre may come to an edge. A pane of
        // 400 at zoom 1 gives 100, so in a picture 1000 long the centre stays within 100 to 900. A
        // picture smaller than the pane would turn the bounds round, which std::clamp does not
        // allow.
        const double half = std::ldexp(paneLength / 2.0, -zoom);
        return ZoomedLength(length, zoom) <= paneLength ? at : std::clamp(at, half, length - half);
    };
    return {clamped(centre.x(), picture.width(), pane.width), clamped(centre.y(), picture.height(), pane.height)};
}

void ComparisonWindow::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(pointer_.Press(*event));
}

void ComparisonWindow::mouseMoveEvent(QMouseEvent* event)
{
    pointer_.Move(*event);
}

void ComparisonWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->setAccepted(pointer_.Release(*event));
}

void ComparisonWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->setAccepted(pointer_.DoubleClick(*event));
}

void ComparisonWindow::wheelEvent(QWheelEvent* event)
{
    event->setAccepted(pointer_.Wheel(*event));
}

void ComparisonWindow::leaveEvent(QEvent*)
{
    pointerAt_.reset();
    UpdateStatus();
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
        const std::vector<LabelledPixel> values = Values(*pixel);
        if (!values.empty())
            text = QString::fromStdString(PointerReading(pixel->x(), pixel->y(), values, zoom_)) + "\n\n" + text;
    }
    // Qt hides the tip once the pointer leaves this rectangle. At one pixel in size, a reading
    // does not stay up for a neighbouring pixel.
    QToolTip::showText(globalPoint, text, this, QRect(point, QSize(1, 1)));
}

void ComparisonWindow::UpdateStatus()
{
    std::string text;
    const std::string first = comparison_.FirstName();
    const std::string second = comparison_.SecondName();
    switch (comparison_.Mode()) {
    case ComparisonMode::SideBySide:
        text = "left " + first + ", right " + second;
        break;
    case ComparisonMode::OnePicture:
        // Only the pane's content is wanted, so the size given to Panes() is of no account.
        text = (comparison_.Panes(2, 1).front().content == PaneContent::Source ? first : second) + " (Space: the other)";
        break;
    case ComparisonMode::Difference:
        text = "|" + second + " - " + first + "| x " + std::to_string(comparison_.Factor());
        break;
    }
    if (comparison_.Pair() == ComparedPair::BeforeAndNow && !First())
        text += "   no result before yet";
    const std::optional<QPoint> pixel = pointerAt_ ? PixelAt(*pointerAt_) : std::nullopt;
    const std::vector<LabelledPixel> values = pixel ? Values(*pixel) : std::vector<LabelledPixel>();
    // A reading from the histograms takes the place of the pixel's. The scale is added by hand
    // where PointerReading, which is given the zoom, is not used.
    if (!histogramReading_.empty())
        text += "   " + histogramReading_ + "   " + ScaleText(zoom_);
    else if (!values.empty())
        text += "   " + PointerReading(pixel->x(), pixel->y(), values, zoom_);
    else
        text += "   " + ScaleText(zoom_);
    if (const std::string run = pictures_.lastRun ? pictures_.lastRun() : std::string(); !run.empty())
        text += "   last run " + run;
    status_->setText(QString::fromStdString(text));
}

void ComparisonWindow::UpdateHistograms()
{
    if (!comparison_.ShowsHistograms())
        return;
    // Counts a picture's channels on first need and keeps them in the optional given, until
    // PictureChanged empties it. The picture must not be null, which the callers below check.
    const auto counted = [](std::optional<ChannelCounts>& counts, const DrawnPicture* drawn) {
        if (!counts) {
            const PixelRows rows = drawn->Rows();
            counts = CountChannels({rows.first, rows.rowBytes, rows.width, rows.height});
        }
        return *counts;
    };
    const DrawnPicture* first = First();
    const DrawnPicture* second = Second();
    std::vector<NamedCounts> shown;
    // Without a result bitmap nothing is counted, and the view is given an empty list.
    if (second && second->HasBitmap()) {
        std::optional<ChannelCounts>& firstCounts =
            comparison_.Pair() == ComparedPair::SourceAndResult ? sourceCounts_ : beforeCounts_;
        if (comparison_.Mode() == ComparisonMode::Difference && first) {
            // The factor and the pair alter the difference without any picture changing, so the
            // kept counts are valid only for the two they were made with.
            if (differenceFactor_ != comparison_.Factor() || differencePair_ != comparison_.Pair())
                differenceCounts_.reset();
            if (!differenceCounts_) {
                const PixelRows from = first->Rows();
                const PixelRows to = second->Rows();
                differenceCounts_ = CountDifference({from.first, from.rowBytes, from.width, from.height},
                                                    {to.first, to.rowBytes, to.width, to.height}, comparison_.Factor());
                differenceFactor_ = comparison_.Factor();
                differencePair_ = comparison_.Pair();
            }
            shown.push_back({"difference", *differenceCounts_});
        } else {
            if (first)
                shown.push_back({comparison_.FirstName(), counted(firstCounts, first)});
            shown.push_back({comparison_.SecondName(), counted(resultCounts_, second)});
        }
    }
    histograms_->Show(std::move(shown), comparison_.LogCounts());
}

void ComparisonWindow::ListenToKeys()
{
    const auto listen = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work whenever this window is the active one, whichever of its children has the
        // focus.
        shortcut->setContext(Qt::WindowShortcut);
        // The action is copied into the connection, because it is called long after `listen` has
        // returned.
        QObject::connect(shortcut, &QShortcut::activated, this, [this, action] { Dispatch([&] { action(); }); });
    };
    for (const ComparisonKey& key : ComparisonKeys())
        listen(QKeySequence(QString::fromUtf8(key.keys)), [this, action = key.action] { Do(action); });
    // The keys zoom about the panes' middle, where the views' middle is.
    ListenToZoomKeys(*this, *this, [this]() -> NavigatedSurface* { return this; });
    listen(QKeySequence(Qt::Key_F2), [this] { close(); });
    listen(QKeySequence(Qt::Key_Escape), [this] { close(); });
}
