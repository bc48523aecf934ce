/*
 * Lays a second table of row pointers over the home rows for the operation to change, and
 * afterwards works out which home each pointer was left at. Both tables hold the rows of plane 0,
 * then 1, then 2, so that one index stands for plane and row. FirstStray must have found nothing
 * before Gather is called, because Gather uses the homes as indexes unchecked.
 */
#include "RunRows.h"

#include <RowTransfer.h>

#include <algorithm>
#include <cstring>
#include <utility>

RunRows::RunRows(const ChannelPlane (&homes)[3], std::int32_t width, std::int32_t height)
    : width_(width), height_(std::max(height, 0))
{
    for (const ChannelPlane plane : homes)
        homes_.insert(homes_.end(), plane, plane + height_);
    // The planes point into this vector's storage, so it must not be resized from here on.
    pointers_ = homes_;
    for (int k = 0; k < 3; ++k)
        planes_[k] = pointers_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(height_);
}

// Sorts the homes by address and finds each pointer by binary search; -1 marks one that is not at
// the start of a home row. Two pointers may share a home.
std::vector<std::int64_t> RunRows::HomesOfPointers() const
{
    std::vector<std::pair<const std::uint8_t*, std::int64_t>> sorted;
    sorted.reserve(homes_.size());
    for (std::size_t i = 0; i < homes_.size(); ++i)
        sorted.emplace_back(homes_[i], static_cast<std::int64_t>(i));
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> homes(pointers_.size(), -1);
    for (std::size_t i = 0; i < pointers_.size(); ++i) {
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), std::pair(pointers_[i], std::int64_t{-1}),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (found != sorted.end() && found->first == pointers_[i])
            homes[i] = found->second;
    }
    return homes;
}

std::optional<RunRows::Stray> RunRows::FirstStray() const
{
    if (!Moved() || width_ <= 0)
        return std::nullopt;
    const std::vector<std::int64_t> homes = HomesOfPointers();
    const auto stray = std::find(homes.begin(), homes.end(), -1);
    if (stray == homes.end())
        return std::nullopt;
    // With 4 rows to a plane, index 6 is plane 1, row 2. The height is above 0 here, as a pointer
    // has moved.
    const auto at = stray - homes.begin();
    return Stray{static_cast<int>(at / height_), static_cast<std::int32_t>(at % height_)};
}

void RunRows::Gather(const ChannelPlane (&into)[3]) const
{
    if (width_ <= 0 || height_ == 0)
        return;
    // Judged by plane 0 alone, so `into` must be the homes as a whole or share no row with them.
    const bool inPlace = std::equal(homes_.begin(), homes_.begin() + height_, into[0]);
    if (!Moved()) {
        if (!inPlace)
            CopyPlanes(planes_, into, width_, height_, Destination::WrittenBefore);
        return;
    }
    // The home rows first, where the rows gathered would write over them.
    const std::size_t rowBytes = static_cast<std::size_t>(width_);
    std::vector<std::uint8_t> kept;
    // With rows 0 and 1 swapped in place, filling row 0 would destroy what row 1 has still to be
    // copied from.
    if (inPlace) {
        kept.resize(homes_.size() * rowBytes);
        for (std::size_t i = 0; i < homes_.size(); ++i)
            std::memcpy(kept.data() + i * rowBytes, homes_[i], rowBytes);
    }
    const std::vector<std::int64_t> homes = HomesOfPointers();
    for (std::size_t i = 0; i < pointers_.size(); ++i) {
        const auto home = static_cast<std::size_t>(homes[i]);
        const std::uint8_t* row = inPlace ? kept.data() + home * rowBytes : homes_[home];
        std::memcpy(into[i / static_cast<std::size_t>(height_)][i % static_cast<std::size_t>(height_)], row, rowBytes);
    }
}
