/*
 * Takes, copies and releases the six channel planes and moves pixels between them and the views'
 * bitmaps. PlanesAllocated guards the work: copies and transfers do nothing until AllocatePlanes
 * has succeeded, and PlaneWidth and PlaneHeight describe the planes held. Reading and writing a
 * view both go through TransferRows, which gathers the bitmap's row addresses on the calling
 * thread and then has the rows split or joined in parallel. ViewHolds gathers its rows the same
 * way but only compares.
 */
#include "ChannelPlanes.h"

#include "RowTransfer.h"

#include <Exception.h>
#include <ParallelRows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Gives back the rows that exist (a failed allocation leaves some unset) and
// then the array of row pointers.
void ReleasePlane(ChannelPlane& plane, std::int32_t height)
{
    // Null when the plane was never taken or was already released, so cleanup can run over all six
    // planes however far allocation got.
    if (!plane)
        return;
    for (std::int32_t y = 0; y < height; ++y)
        delete[] plane[y];
    delete[] plane;
    // Nulled so that releasing again does nothing, which the cleanup in AllocatePlanes relies on
    // for planes it had not yet reached.
    plane = nullptr;
}

// The rows are taken across the cores: the heap writes its bookkeeping into
// every row's first page, so taking them faults in a page per row, which
// several threads do at the same time. Should one fail, the rows not taken
// stay null, and releasing the plane gives back exactly those taken.
void TakePlane(ChannelPlane& plane, std::int32_t width, std::int32_t height)
{
    // The trailing parentheses zero the row pointers; without them, releasing after a failed row
    // would delete indeterminate addresses.
    plane = new std::uint8_t*[height]();
    ForEachRowRangeInParallel(height, PlanesBytes(1, width, height), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y)
            plane[y] = new std::uint8_t[width];
    });
}

} // namespace

void CopyPlanes(const ChannelPlane (&from)[3], const ChannelPlane (&to)[3], std::int32_t width, std::int32_t height,
                Destination destination)
{
    const std::size_t bytes = PlanesBytes(3, width, height);
    // Chosen once for the whole copy, from its total size and destination, then shared by all the
    // row ranges.
    const RowTransferCode& code = BestRowTransfer(bytes, destination);
    ForEachRowRangeInParallel(height, bytes, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) {
            const std::uint8_t* const fromRows[3] = {from[0][y], from[1][y], from[2][y]};
            std::uint8_t* const toRows[3] = {to[0][y], to[1][y], to[2][y]};
            code.copy(fromRows, toRows, 3, width);
        }
    });
}

std::size_t PlanesBytes(int planes, std::int32_t width, std::int32_t height)
{
    // Tested before the casts below, which would turn a negative side into a huge unsigned count.
    if (width <= 0 || height <= 0)
        return 0;
    // Each factor is widened before multiplying: 3 planes of 30000 x 30000 make 2,700,000,000
    // bytes, more than a 32-bit int holds.
    return static_cast<std::size_t>(planes) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void ChannelPlaneStore::AllocatePlanesForSource()
{
    AllocatePlanes(SourceViewWidth(), SourceViewHeight());
}

void ChannelPlaneStore::AllocatePlanes(std::int32_t width, std::int32_t height)
{
    // Must come before the size changes, as FreePlanes walks the old planes by the old
    // PlaneHeight.
    if (PlanesAllocated)
        FreePlanes();
    PlaneWidth = width;
    PlaneHeight = height;
    try {
        for (ChannelPlane& plane : Plane)
            TakePlane(plane, width, height);
        for (ChannelPlane& plane : Backup)
            TakePlane(plane, width, height);
    } catch (...) {
        // The store stays unallocated; what was taken is given back at once
        // so that no later allocation leaks it.
        for (ChannelPlane& plane : Plane)
            ReleasePlane(plane, height);
        for (ChannelPlane& plane : Backup)
            ReleasePlane(plane, height);
        throw;
    }
    PlanesAllocated = true;
}

void ChannelPlaneStore::FreePlanes()
{
    if (!PlanesAllocated)
        return;
    for (ChannelPlane& plane : Plane)
        ReleasePlane(plane, PlaneHeight);
    for (ChannelPlane& plane : Backup)
        ReleasePlane(plane, PlaneHeight);
    PlanesAllocated = false;
}

void ChannelPlaneStore::SaveBackup()
{
    // The open command fills the backup right after it was taken.
    if (PlanesAllocated)
        CopyPlanes(Plane, Backup, PlaneWidth, PlaneHeight, Destination::JustTaken);
}

void ChannelPlaneStore::RestoreFromBackup()
{
    // After FreePlanes the size remains but the plane pointers are null, so the flag, not the
    // size, tells whether there is anything to copy.
    if (PlanesAllocated)
        CopyPlanes(Backup, Plane, PlaneWidth, PlaneHeight, Destination::WrittenBefore);
}

void ChannelPlaneStore::ReadPlanesFromView(std::int32_t view)
{
    // This comes before the view is checked, so without planes even an unknown view number returns
    // quietly.
    if (!PlanesAllocated)
        return;
    RequireView(view);
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(3, PlaneWidth, PlaneHeight));
    TransferRows(view, [&](std::uint8_t* row, std::int64_t y) {
        code.split(row, Plane[0][y], Plane[1][y], Plane[2][y], PlaneWidth);
    });
}

void ChannelPlaneStore::WritePlanesToView(std::int32_t view)
{
    WriteRowsToView(view, Plane);
}

void ChannelPlaneStore::WriteRowsToView(std::int32_t view, const ChannelPlane (&planes)[3])
{
    if (!PlanesAllocated)
        return;
    RequireView(view);
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(3, PlaneWidth, PlaneHeight));
    TransferRows(view, [&](std::uint8_t* row, std::int64_t y) {
        code.join(planes[0][y], planes[1][y], planes[2][y], row, PlaneWidth);
    });
    RefreshView(view);
}

bool ChannelPlaneStore::ViewHolds(std::int32_t view, const ChannelPlane (&planes)[3])
{
    if (!PlanesAllocated)
        return false;
    RequireView(view);
    std::vector<const std::uint8_t*> rows;
    // Held at 0 because a negative height cast to size_t would ask for an enormous reservation.
    rows.reserve(static_cast<std::size_t>(std::max(PlaneHeight, 0)));
    for (std::int32_t y = 0; y < PlaneHeight; ++y)
        rows.push_back(ViewScanLine(view, y));
    const RowTransferCode& code = BestRowTransfer(0);
    std::atomic<bool> differs = false;
    // The work is counted twice over because both the planes and the bitmap's rows are read: 1000
    // x 800 pixels give 2 x 2,400,000 bytes.
    ForEachRowRangeInParallel(PlaneHeight, 2 * PlanesBytes(3, PlaneWidth, PlaneHeight),
                              [&](std::int64_t begin, std::int64_t end) {
                                  // One scratch row per range, so threads never share it. Its 3
                                  // bytes per pixel also limit the comparison to pixels, leaving
                                  // out whatever follows them in a bitmap row.
                                  std::vector<std::uint8_t> joined(3 * static_cast<std::size_t>(PlaneWidth));
                                  // Relaxed order is enough, since the flag only ends the work
                                  // early: a range that sees it late compares another row, and the
                                  // answer stays the same.
                                  for (std::int64_t y = begin; y < end && !differs.load(std::memory_order_relaxed); ++y) {
                                      code.join(planes[0][y], planes[1][y], planes[2][y], joined.data(), PlaneWidth);
                                      if (std::memcmp(joined.data(), rows[y], joined.size()) != 0)
                                          differs = true;
                                  }
                              });
    // With no rows to compare nothing differs, so a height of 0 gives true.
    return !differs;
}

void ChannelPlaneStore::TransferRows(std::int32_t view, const RowMove& move)
{
    std::vector<std::uint8_t*> rows;
    rows.reserve(static_cast<std::size_t>(std::max(PlaneHeight, 0)));
    std::exception_ptr failure;
    try {
        for (std::int32_t y = 0; y < PlaneHeight; ++y)
            rows.push_back(ViewScanLine(view, y));
    } catch (...) {
        // Raised again, unchanged, once the rows before it have moved.
        failure = std::current_exception();
    }
    // Counts the rows obtained, not PlaneHeight: if asking for row 5 raises, rows 0 to 4 are moved
    // and the exception follows.
    const auto count = static_cast<std::int64_t>(rows.size());
    ForEachRowRangeInParallel(count, PlanesBytes(3, PlaneWidth, static_cast<std::int32_t>(count)),
                              [&](std::int64_t begin, std::int64_t end) {
                                  for (std::int64_t y = begin; y < end; ++y)
                                      move(rows[y], y);
                              });
    if (failure)
        std::rethrow_exception(failure);
}

void ChannelPlaneStore::RequireView(std::int32_t view) const
{
    if (view != SourceView && view != ResultView)
        throw Exception("There is no view number " + std::to_string(view)
                        + ": view 1 is the source picture, view 2 the result picture.");
}
