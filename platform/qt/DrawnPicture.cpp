/*
 * Draws a picture at any zoom from its own rows or from reduced copies, and tells listeners when
 * either changes. A caller asks PrepareToDraw first, which may make copies, then hands its answer
 * to DrawPrepared, which changes nothing. For a large picture without copies, the zoom waits in
 * copiesWanted_ until a timer makes them from the event loop. Changed drops the copies, the
 * waiting zooms and the failure mark together, since they belong to the old pixels.
 */
#include "DrawnPicture.h"

#include "QtBridge.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Pictures up to this many pixel bytes have their reduced copies made as they
// are first drawn, in a few milliseconds; larger ones are drawn coarser first.
constexpr std::int64_t kCopiesAtOnceBytes = std::int64_t{16} << 20;

} // namespace

DrawnPicture::DrawnPicture(TPicture& picture) : picture_(picture)
{
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    QObject::connect(&copyTimer_, &QTimer::timeout, [this] {
        // Without them, the exact drawing averages the picture itself.
        for (const auto& [zoom, shownPixels] : copiesWanted_) {
            PrepareFor(zoom, shownPixels);
            // PrepareFor swallows a want of memory, so copies still lacking here mean it failed.
            // The mark keeps PrepareToDraw from answering Coarser and starting this timer over and
            // over.
            copiesFailed_ = copiesFailed_ || copies_.Lack(zoom, shownPixels);
        }
        // Cleared before the listeners hear, as one that draws at once may ask for new zooms.
        copiesWanted_.clear();
        listeners_.Tell(Change::Copies);
    });
}

void DrawnPicture::OnChange(const void* owner, std::function<void(Change)> listener)
{
    listeners_.Add(owner, std::move(listener));
}

void DrawnPicture::Forget(const void* owner)
{
    listeners_.Forget(owner);
}

void DrawnPicture::Changed(Change change)
{
    // The copies wait until a reduced scale is shown: an open or a filter at
    // 1:1 costs nothing for them.
    ForgetCopies();
    listeners_.Tell(change);
}

bool DrawnPicture::HasBitmap() const
{
    return picture_.HasBitmap();
}

QSize DrawnPicture::BitmapSize() const
{
    if (!picture_.HasBitmap())
        return {};
    const TBitmap& bitmap = *picture_.GetBitmap();
    return {bitmap.Width(), bitmap.Height()};
}

QSize DrawnPicture::ZoomedSize(int zoom) const
{
    const QSize size = BitmapSize();
    if (!size.isValid())
        return {};
    return {static_cast<int>(ZoomedLength(size.width(), zoom)), static_cast<int>(ZoomedLength(size.height(), zoom))};
}

QString DrawnPicture::FileName() const
{
    return picture_.HasBitmap() ? ToQString(picture_.GetBitmap()->FileName()) : QString();
}

std::optional<LabelledPixel> DrawnPicture::PixelValue(QPoint pixel, const std::string& label) const
{
    const QSize size = BitmapSize();
    if (!size.isValid() || pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= size.width() || pixel.y() >= size.height())
        return std::nullopt;
    // At x = 10 the pixel starts 30 bytes into its row; the bytes run blue, green, red.
    const std::uint8_t* bgr = std::as_const(*picture_.GetBitmap()).ScanLine(pixel.y()) + 3 * pixel.x();
    return LabelledPixel{label, bgr[2], bgr[1], bgr[0]};
}

PixelRows DrawnPicture::Rows() const
{
    if (!picture_.HasBitmap())
        return {};
    const TBitmap& bitmap = *picture_.GetBitmap();
    // Without rows there is no row 0 to point to.
    if (bitmap.Height() == 0)
        return {};
    return {bitmap.ScanLine(0), bitmap.RowBytes(), bitmap.Width(), bitmap.Height()};
}

void DrawnPicture::ForgetCopies()
{
    copies_.Forget();
    copyTimer_.stop();
    copiesWanted_.clear();
    copiesFailed_ = false;
}

void DrawnPicture::PrepareFor(int zoom, std::int64_t shownPixels) noexcept
{
    try {
        if (picture_.HasBitmap())
            copies_.Prepare(Rows(), zoom, shownPixels);
    } catch (const std::bad_alloc&) {
        copies_.Forget();
    }
}

DrawnPicture::Drawing DrawnPicture::PrepareToDraw(int zoom, QSize size)
{
    if (!picture_.HasBitmap())
        return Drawing::Exact;
    const QSize bitmap = BitmapSize();
    const std::int64_t shownPixels = std::int64_t{size.width()} * size.height();
    // 2000 by 2000 pixels take 12,000,000 bytes, under the limit of 16,777,216, and get their
    // copies now; 3000 by 2000 take 18,000,000 and wait.
    if (copies_.Lack(zoom, shownPixels) && !copiesFailed_
        && 3 * std::int64_t{bitmap.width()} * bitmap.height() > kCopiesAtOnceBytes) {
        std::int64_t& wanted = copiesWanted_[zoom];
        // A new zoom starts at 0. After parts of 480,000 and 120,000 pixels, 480,000 stays, so one
        // preparation serves both.
        wanted = std::max(wanted, shownPixels);
        copyTimer_.start();
        return Drawing::Coarser;
    }
    PrepareFor(zoom, shownPixels);
    return Drawing::Exact;
}

void DrawnPicture::DrawPrepared(Drawing drawing, int zoom, QPoint from, QSize size, std::uint8_t* screen,
                                std::int64_t screenRowBytes) const
{
    if (!picture_.HasBitmap())
        return;
    const PixelRows rows = Rows();
    // The caller's answer decides, so that pieces of one drawing all take the same path.
    if (drawing == Drawing::Coarser)
        DrawSampled(rows, zoom, from.x(), from.y(), size.width(), size.height(), screen, screenRowBytes);
    else
        DrawZoomed(rows, copies_, zoom, from.x(), from.y(), size.width(), size.height(), screen, screenRowBytes);
}
