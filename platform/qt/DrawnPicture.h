#pragma once

// A picture as the views and the comparison window draw it, for the
// framework's own sources only.

#include "Graphics.h"
#include "Listeners.h"
#include "PointerReading.h"
#include "ZoomedPicture.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One picture drawn at any scale, with the reduced copies that its reduced
// drawings take: a view and the comparison window that show the same picture
// draw it through the same copies. Whoever draws it hears of each change.
class DrawnPicture {
public:
    explicit DrawnPicture(TPicture& picture);
    DrawnPicture(const DrawnPicture&) = delete;
    DrawnPicture& operator=(const DrawnPicture&) = delete;

    enum class Change {
        // A new bitmap, of a size of its own.
        Picture,
        // New pixels, the size kept.
        Pixels,
        // The copies of a picture drawn coarser are made: it draws exactly.
        Copies,
    };
    // Calls `listener` after each change while `owner` lives, in the order
    // the calls were added; an owner that goes first forgets itself.
    void OnChange(const void* owner, std::function<void(Change)> listener);
    void Forget(const void* owner);
    // The picture's bitmap or its pixels changed: the copies no longer show
    // them, and the listeners hear of it.
    void Changed(Change change);

    bool HasBitmap() const;
    // The bitmap's width and height; invalid without a picture.
    QSize BitmapSize() const;
    QSize ZoomedSize(int zoom) const;
    // The file the picture was read from, if it was.
    QString FileName() const;
    // The pixel at `pixel`, under `label`, if the picture has it.
    std::optional<LabelledPixel> PixelValue(QPoint pixel, const std::string& label) const;
    // The bitmap's rows; none without a picture.
    PixelRows Rows() const;

    // How a part is drawn: exactly, or coarser until the copies are made.
    enum class Drawing { Exact, Coarser };
    // What DrawPrepared does, for a part `size` large at `zoom`: the copies
    // are made only once a scale below the one they serve is first drawn
    // after the pixels changed; a large picture is first drawn coarser, and
    // exactly once its copies are made, when the event loop next runs.
    Drawing PrepareToDraw(int zoom, QSize size);
    // Writes the `size` screen pixels from `from` of the picture zoomed to
    // `zoom` to the rows from `screen`, `screenRowBytes` apart, as 24-bit
    // pixels, as PrepareToDraw said; the part lies inside the zoomed picture.
    // It only reads, so that several pieces may be drawn at once.
    void DrawPrepared(Drawing drawing, int zoom, QPoint from, QSize size, std::uint8_t* screen,
                      std::int64_t screenRowBytes) const;

private:
    void ForgetCopies();
    // Makes the copies that drawing `shownPixels` screen pixels at `zoom`
    // takes; a want of memory leaves them out, and a reduced drawing then
    // averages the picture itself.
    void PrepareFor(int zoom, std::int64_t shownPixels) noexcept;

    TPicture& picture_;
    ReducedCopies copies_;
    // Makes the copies of `copiesWanted_` for a picture drawn coarser.
    QTimer copyTimer_;
    // The zooms drawn coarser, each with the most screen pixels drawn at it.
    std::map<int, std::int64_t> copiesWanted_;
    bool copiesFailed_ = false;
    Listeners<Change> listeners_;
};
