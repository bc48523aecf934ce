#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// One colour channel of a picture: PlaneHeight rows of PlaneWidth bytes, each
// row its own allocation, reached through an array of row pointers.
using ChannelPlane = std::uint8_t**;

// Bytes in `planes` channel planes of width x height; none when a side is 0
// or less.
std::size_t PlanesBytes(int planes, std::int32_t width, std::int32_t height);

// Where the bytes of a copy go (RowTransfer.h).
enum class Destination;

// The first `height` rows of three planes of `width` bytes copied from
// `from` to `to`, across the cores.
void CopyPlanes(const ChannelPlane (&from)[3], const ChannelPlane (&to)[3], std::int32_t width, std::int32_t height,
                Destination destination);

// The picture's pixels split by channel (0 blue, 1 green, 2 red): three
// working planes that the filters change in place, and three backup planes
// that keep the opened picture's pixels. Row 0 is the top row, column 0 the
// leftmost pixel, as in the views' bitmaps.
//
// The store owns all six planes. It reaches the window's two views only
// through the four hooks at the bottom, which the window fills in.
class ChannelPlaneStore {
public:
    // Source view (Image1) and result view (Image2) for the transfer.
    static constexpr std::int32_t SourceView = 1;
    static constexpr std::int32_t ResultView = 2;

    ChannelPlane Plane[3] = {};
    ChannelPlane Backup[3] = {};
    bool PlanesAllocated = false;
    std::int32_t PlaneWidth = 0;
    std::int32_t PlaneHeight = 0;

    // Allocates planes of the source view's current size.
    void AllocatePlanesForSource();
    // Releases the planes if they exist, then takes six planes of
    // width x height, uninitialised. The flag is set only once the last row exists.
    void AllocatePlanes(std::int32_t width, std::int32_t height);
    // Releases all six planes if they exist; the size stays as it was.
    void FreePlanes();
    // Working planes into the backup planes.
    void SaveBackup();
    // Backup planes into the working planes.
    void RestoreFromBackup();

    // Splits the first PlaneWidth pixels of the first PlaneHeight rows of the
    // view's bitmap into the working planes. A row the bitmap lacks raises,
    // the rows above it moved and none below.
    void ReadPlanesFromView(std::int32_t view);
    // Joins the working planes into the view's bitmap, then repaints the view
    // once; a row the bitmap lacks raises as for reading, with no repaint.
    void WritePlanesToView(std::int32_t view);
    // The same from other planes of the same size, such as a result that an
    // operation's runner left in shared memory.
    void WriteRowsToView(std::int32_t view, const ChannelPlane (&planes)[3]);
    // Whether the view's bitmap holds the pixels of `planes` already, which
    // writing them would not change: compared across the cores, the rows of
    // a first difference ending the comparison. Raises for a row the bitmap
    // lacks.
    bool ViewHolds(std::int32_t view, const ChannelPlane (&planes)[3]);

protected:
    ChannelPlaneStore() = default;
    ~ChannelPlaneStore() = default;
    ChannelPlaneStore(const ChannelPlaneStore&) = delete;
    ChannelPlaneStore& operator=(const ChannelPlaneStore&) = delete;

    virtual std::int32_t SourceViewWidth() = 0;
    virtual std::int32_t SourceViewHeight() = 0;
    // Address of row y (counted from the top) of the bitmap that the view
    // shows, asked anew for every row; raises for a row the bitmap lacks.
    virtual std::uint8_t* ViewScanLine(std::int32_t view, std::int32_t y) = 0;
    // Repaints the view at once.
    virtual void RefreshView(std::int32_t view) = 0;

private:
    // Moves one row between the view's bitmap (`row`, row y) and the planes.
    using RowMove = std::function<void(std::uint8_t* row, std::int64_t y)>;
    // `move` for each of the first PlaneHeight rows, split across the cores.
    // The rows are asked for in order on the calling thread before any of
    // them moves: a row the bitmap lacks raises once the rows above it have
    // moved, and none below it moves, as when moving row by row.
    void TransferRows(std::int32_t view, const RowMove& move);

    void RequireView(std::int32_t view) const;
};
