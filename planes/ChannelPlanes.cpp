#include "ChannelPlanes.h"

#include "RowTransfer.h"

#include <Exception.h>

#include <string>

namespace {

// Gives back the rows that exist (a failed allocation leaves some unset) and
// then the array of row pointers.
void ReleasePlane(ChannelPlane& plane, std::int32_t height)
{
    if (!plane)
        return;
    for (std::int32_t y = 0; y < height; ++y)
        delete[] plane[y];
    delete[] plane;
    plane = nullptr;
}

void TakePlane(ChannelPlane& plane, std::int32_t width, std::int32_t height)
{
    plane = new std::uint8_t*[height]();
    for (std::int32_t y = 0; y < height; ++y)
        plane[y] = new std::uint8_t[width];
}

void CopyPlanes(const ChannelPlane (&from)[3], const ChannelPlane (&to)[3], std::int32_t width, std::int32_t height,
                Destination destination)
{
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(3, width, height), destination);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* const fromRows[3] = {from[0][y], from[1][y], from[2][y]};
        std::uint8_t* const toRows[3] = {to[0][y], to[1][y], to[2][y]};
        code.copy(fromRows, toRows, 3, width);
    }
}

} // namespace

void ChannelPlaneStore::AllocatePlanesForSource()
{
    AllocatePlanes(SourceViewWidth(), SourceViewHeight());
}

void ChannelPlaneStore::AllocatePlanes(std::int32_t width, std::int32_t height)
{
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
    if (PlanesAllocated)
        CopyPlanes(Backup, Plane, PlaneWidth, PlaneHeight, Destination::WrittenBefore);
}

void ChannelPlaneStore::ReadPlanesFromView(std::int32_t view)
{
    if (!PlanesAllocated)
        return;
    RequireView(view);
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(3, PlaneWidth, PlaneHeight));
    const std::int32_t width = PlaneWidth;
    const std::int32_t height = PlaneHeight;
    for (std::int32_t y = 0; y < height; ++y)
        code.split(ViewScanLine(view, y), Plane[0][y], Plane[1][y], Plane[2][y], width);
}

void ChannelPlaneStore::WritePlanesToView(std::int32_t view)
{
    if (!PlanesAllocated)
        return;
    RequireView(view);
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(3, PlaneWidth, PlaneHeight));
    const std::int32_t width = PlaneWidth;
    const std::int32_t height = PlaneHeight;
    for (std::int32_t y = 0; y < height; ++y)
        code.join(Plane[0][y], Plane[1][y], Plane[2][y], ViewScanLine(view, y), width);
    RefreshView(view);
}

void ChannelPlaneStore::RequireView(std::int32_t view) const
{
    if (view != SourceView && view != ResultView)
        throw Exception("There is no view number " + std::to_string(view)
                        + ": view 1 is the source picture, view 2 the result picture.");
}
