/*
 * Lets tests run a channel plane store without a window, by answering its view calls from two
 * bitmaps in memory.
 */
#pragma once

#include <ChannelPlanes.h>
#include <Graphics.h>
#include <PlaneStoreGuard.h>

#include <array>
#include <cstdint>
#include <vector>

// A plane store whose two views are plain bitmaps, counting what the store
// asks of them.
class PlaneStoreOnBitmaps : public ChannelPlaneStore {
public:
    // Views are numbered from 1, so view 1 is views_[0], the source.
    TBitmap& View(std::int32_t view) { return views_[view - 1]; }

    std::vector<std::int32_t> rowsAsked;
    std::array<int, 2> refreshes{};

protected:
    std::int32_t SourceViewWidth() override { return views_[0].Width(); }
    std::int32_t SourceViewHeight() override { return views_[0].Height(); }
    std::uint8_t* ViewScanLine(std::int32_t view, std::int32_t y) override
    {
        // Rows of both views go into one list, in the order asked.
        rowsAsked.push_back(y);
        return View(view).ScanLine(y);
    }
    void RefreshView(std::int32_t view) override { ++refreshes[view - 1]; }

private:
    std::array<TBitmap, 2> views_;
    // Declared after views_, so it is destroyed while the bitmaps still exist.
    PlaneStoreGuard planes_{*this};
};
