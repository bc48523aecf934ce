/*
 * Drives a store of six byte planes, three working and three backup, against two bitmaps that
 * serve as view 1, the source, and view 2, the result. Bitmaps and planes are filled from a
 * pattern of column, row, channel and a seed, so the seed found in a byte tells where it came
 * from. Planes have to be allocated before a transfer or a backup has any effect. The store also
 * records the rows a transfer asks for in rowsAsked and the repaints of view 1 and view 2 in
 * refreshes[0] and refreshes[1], which lets the tests check work that leaves no trace in the
 * pixels.
 */
#include "PlaneStoreOnBitmaps.h"

#include <BitmapPixels.h>
#include <Exception.h>
#include <ExpectThrowMessage.h>
#include <ParallelRows.h>
#include <PlanePattern.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ChannelPlaneStore, UnallocatedStoreDoesNothing)
{
    PlaneStoreOnBitmaps store;
    FillBitmap(store.View(1), 4, 4);
    // Seed 9 gives view 2 contents of its own, so a stray write would show in the comparison at
    // the end.
    FillBitmap(store.View(2), 4, 4, 9);
    const auto result = BitmapBytes(store.View(2));

    EXPECT_FALSE(store.PlanesAllocated);
    EXPECT_EQ(store.PlaneWidth, 0);
    EXPECT_EQ(store.PlaneHeight, 0);
    // Freeing must be harmless with nothing allocated, and again when repeated.
    store.FreePlanes();
    store.FreePlanes();
    store.SaveBackup();
    store.RestoreFromBackup();
    store.ReadPlanesFromView(1);
    store.WritePlanesToView(2);

    EXPECT_FALSE(store.PlanesAllocated);
    // Both views have 4 x 4 pixels to offer, so an empty list means that the transfers ended
    // before asking for a row.
    EXPECT_TRUE(store.rowsAsked.empty());
    EXPECT_EQ(store.refreshes, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(BitmapBytes(store.View(2)), result);
}

TEST(ChannelPlaneStore, AllocatesSixPlanesOfTheSourceViewsSize)
{
    struct Case {
        int width, height;
    };
    // A size with a zero in it still counts as allocated: 0 x 4 has four rows of no bytes, 5 x 0
    // has plane pointers that are not null but no rows behind them.
    for (const Case& c : {Case{3, 2}, Case{0, 4}, Case{5, 0}, Case{255, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PlaneStoreOnBitmaps store;
        store.View(1).SetSize(c.width, c.height);
        store.AllocatePlanesForSource();
        EXPECT_TRUE(store.PlanesAllocated);
        EXPECT_EQ(store.PlaneWidth, c.width);
        EXPECT_EQ(store.PlaneHeight, c.height);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(store.Plane[k], nullptr);
            ASSERT_NE(store.Backup[k], nullptr);
            for (int y = 0; y < c.height; ++y) {
                // Each row is its own array of PlaneWidth bytes: writing all
                // of it is what the sanitizer pass checks.
                std::memset(store.Plane[k][y], 1, static_cast<std::size_t>(c.width));
                std::memset(store.Backup[k][y], 2, static_cast<std::size_t>(c.width));
            }
        }
        // Copies both ways at each size, the empty ones included, where there is nothing to copy.
        store.SaveBackup();
        store.RestoreFromBackup();
    }
}

TEST(ChannelPlaneStore, ReallocationReleasesTheOldRowsFirst)
{
    PlaneStoreOnBitmaps store;
    // The old rows have to be released by the old height. Going from 100 rows to 3 with the new
    // height already stored would leak 97 rows; going from 3 to 50 would free 47 that never
    // existed.
    store.AllocatePlanes(4, 100);
    FillPlanes(store.Plane, 4, 100, 1);
    store.AllocatePlanes(4, 3);
    EXPECT_EQ(store.PlaneHeight, 3);
    store.AllocatePlanes(4, 50);
    store.AllocatePlanes(4, 50);
    EXPECT_TRUE(store.PlanesAllocated);
    EXPECT_EQ(store.PlaneHeight, 50);
    FillPlanes(store.Plane, 4, 50, 2);

    store.FreePlanes();
    EXPECT_FALSE(store.PlanesAllocated);
    // The size outlives the planes, so PlanesAllocated is what tells whether there are rows to
    // use, not a width or height above zero.
    EXPECT_EQ(store.PlaneWidth, 4);
    EXPECT_EQ(store.PlaneHeight, 50);
    store.FreePlanes();
}

TEST(ChannelPlaneStore, BackupAndWorkingPlanesAreIsolated)
{
    PlaneStoreOnBitmaps store;
    store.AllocatePlanes(7, 5);
    FillPlanes(store.Plane, 7, 5, 1);
    FillPlanes(store.Backup, 7, 5, 2);

    store.SaveBackup();
    EXPECT_TRUE(PlanesHold(store.Plane, 7, 5, 1));
    EXPECT_TRUE(PlanesHold(store.Backup, 7, 5, 1));

    // Overwriting the working planes must not reach the backup: SaveBackup has to copy the bytes,
    // not share the rows.
    FillPlanes(store.Plane, 7, 5, 3);
    EXPECT_TRUE(PlanesHold(store.Backup, 7, 5, 1));

    store.RestoreFromBackup();
    EXPECT_TRUE(PlanesHold(store.Plane, 7, 5, 1));
    // The same after a restore. Swapping the two sets would pass the check above, but would leave
    // seed 3 in the backup here.
    FillPlanes(store.Plane, 7, 5, 4);
    EXPECT_TRUE(PlanesHold(store.Backup, 7, 5, 1));
}

TEST(ChannelPlaneStore, PixelBytesMapToPlanesInRowOrder)
{
    PlaneStoreOnBitmaps store;
    store.View(1).SetSize(1, 1);
    std::uint8_t* pixel = store.View(1).ScanLine(0);
    pixel[0] = 10;
    pixel[1] = 20;
    pixel[2] = 30;
    store.AllocatePlanesForSource();
    store.ReadPlanesFromView(1);
    // Byte k of a pixel goes to plane k, with no reordering; the write below puts them back in the
    // same order.
    EXPECT_EQ(store.Plane[0][0][0], 10);
    EXPECT_EQ(store.Plane[1][0][0], 20);
    EXPECT_EQ(store.Plane[2][0][0], 30);
    // Reading leaves the view as it is, so it asks for no repaint.
    EXPECT_EQ(store.refreshes[0], 0);

    store.View(2).SetSize(1, 1);
    store.WritePlanesToView(2);
    const std::uint8_t* written = store.View(2).ScanLine(0);
    EXPECT_EQ((std::array{written[0], written[1], written[2]}), (std::array<std::uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(store.refreshes, (std::array<int, 2>{0, 1}));
}

// Planes smaller than the bitmap, and widths whose rows end in padding: only
// the first 3 * PlaneWidth bytes of the first PlaneHeight rows move.
TEST(ChannelPlaneStore, TransferTouchesOnlyThePlanesPartOfTheBitmap)
{
    struct Case {
        int bitmapWidth, bitmapHeight, planeWidth, planeHeight;
    };
    // In turn: planes smaller both ways, planes of the bitmap's own size with 15 and with 765
    // pixel bytes a row, planes one pixel narrower, and planes with rows but no width.
    for (const Case& c : {Case{5, 4, 3, 2}, Case{5, 3, 5, 3}, Case{255, 2, 255, 2}, Case{17, 6, 16, 6},
                          Case{33, 2, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.bitmapWidth) + " wide, planes " + std::to_string(c.planeWidth) + "x"
                     + std::to_string(c.planeHeight));
        PlaneStoreOnBitmaps store;
        FillBitmap(store.View(1), c.bitmapWidth, c.bitmapHeight, 1);
        FillBitmap(store.View(2), c.bitmapWidth, c.bitmapHeight, 2);
        store.AllocatePlanes(c.planeWidth, c.planeHeight);
        store.ReadPlanesFromView(1);
        EXPECT_TRUE(PlanesHold(store.Plane, c.planeWidth, c.planeHeight, 1));

        store.WritePlanesToView(2);
        TBitmap& result = store.View(2);
        for (int y = 0; y < c.bitmapHeight; ++y)
            for (int i = 0; i < result.RowBytes(); ++i) {
                // With 3 x 2 planes in the 5 x 4 bitmap, bytes 0 to 8 of rows 0 and 1 carry seed 1
                // from view 1; byte 9 onwards and rows 2 and 3 keep seed 2.
                const bool inPlanes = y < c.planeHeight && i < 3 * c.planeWidth;
                ASSERT_EQ(result.ScanLine(y)[i], Pattern(i / 3, y, i % 3, inPlanes ? 1 : 2)) << "row " << y << " byte " << i;
            }
        // The read and the write each ask once for each plane row, even at width 0: the 0 x 2
        // planes give four requests.
        EXPECT_EQ(store.rowsAsked.size(), 2u * c.planeHeight);
        EXPECT_EQ(store.refreshes[1], 1);
    }
}

TEST(ChannelPlaneStore, ReadThenWriteLeavesTheBitmapAsItWas)
{
    PlaneStoreOnBitmaps store;
    FillBitmap(store.View(1), 31, 9, 5);
    const auto before = BitmapBytes(store.View(1));
    store.AllocatePlanesForSource();
    store.ReadPlanesFromView(1);
    store.WritePlanesToView(1);
    EXPECT_EQ(BitmapBytes(store.View(1)), before);
    // Written back to view 1, so the repaint is counted there and not for the result view.
    EXPECT_EQ(store.refreshes, (std::array<int, 2>{1, 0}));
}

TEST(ChannelPlaneStore, EmptyPlanesStillRepaint)
{
    struct Case {
        int width, height;
        std::size_t rowsAsked;
    };
    // Three rows of no width are still asked for one by one, while a height of 0 asks for none.
    // The repaint comes once in both cases.
    for (const Case& c : {Case{0, 3, 3}, Case{4, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PlaneStoreOnBitmaps store;
        store.View(2).SetSize(4, 3);
        store.AllocatePlanes(c.width, c.height);
        store.WritePlanesToView(2);
        EXPECT_EQ(store.rowsAsked.size(), c.rowsAsked);
        EXPECT_EQ(store.refreshes[1], 1);
    }
}

// A bitmap with fewer rows than the planes: the transfer stops at the first
// missing row, rows before it are moved, later ones are not, and the view is
// not repainted.
TEST(ChannelPlaneStore, MissingRowEndsTheTransferThere)
{
    PlaneStoreOnBitmaps store;
    store.AllocatePlanes(4, 5);
    FillPlanes(store.Plane, 4, 5, 1);
    FillBitmap(store.View(2), 4, 3, 2);
    // Rows 0 to 2 exist; asking for row 3 throws.
    EXPECT_THROW(store.WritePlanesToView(2), EInvalidGraphicOperation);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(store.View(2).ScanLine(y)[i], Pattern(i / 3, y, i % 3, 1));
    EXPECT_EQ(store.refreshes[1], 0);

    FillBitmap(store.View(1), 4, 3, 3);
    EXPECT_THROW(store.ReadPlanesFromView(1), EInvalidGraphicOperation);
    // Nothing is rolled back: rows 0 to 2 hold seed 3 from the bitmap, rows 3 and 4 still seed 1
    // from the fill.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(store.Plane[k][y][x], Pattern(x, y, k, y < 3 ? 3 : 1));
}

TEST(ChannelPlaneStore, ViewNumberOtherThanOneOrTwoRaises)
{
    PlaneStoreOnBitmaps store;
    // Allocated, so that a transfer can't end early for want of planes.
    store.AllocatePlanes(2, 2);
    struct Transfer {
        const char* name;
        void (ChannelPlaneStore::*run)(std::int32_t);
    };
    for (int view : {0, 3, -1}) {
        for (const Transfer& transfer : {Transfer{"read", &ChannelPlaneStore::ReadPlanesFromView},
                                         Transfer{"write", &ChannelPlaneStore::WritePlanesToView}}) {
            SCOPED_TRACE(testing::Message() << transfer.name << " view " << view);
            EXPECT_THROW_MESSAGE((store.*transfer.run)(view), Exception,
                                 "There is no view number " + std::to_string(view)
                                     + ": view 1 is the source picture, view 2 the result picture.");
        }
    }
    // The number is refused before any row is asked for.
    EXPECT_TRUE(store.rowsAsked.empty());
}

// Whether a result would change the view: any byte of its pixels, the last
// row's last one too, and not the padding after them.
TEST(ChannelPlaneStore, TheViewHoldsThePlanesUntilAnyOfTheirBytesDiffers)
{
    // Kept in a named object to the end of the test, so that the threshold of 0 is in force for
    // each ViewHolds call below, small as the picture is.
    const ParallelThresholdForTesting everything(0);
    PlaneStoreOnBitmaps store;
    store.View(1).SetSize(7, 5);
    store.AllocatePlanesForSource();
    FillPlanes(store.Plane, 7, 5, 3);
    store.View(2).SetSize(7, 5);
    EXPECT_FALSE(store.ViewHolds(2, store.Plane));
    store.WritePlanesToView(2);
    EXPECT_TRUE(store.ViewHolds(2, store.Plane));
    // Seven pixels take bytes 0 to 20, so byte 21 of the last row is the first one of its padding.
    store.View(2).ScanLine(4)[3 * 7] ^= 1;
    EXPECT_TRUE(store.ViewHolds(2, store.Plane));
    for (const int at : {0, 3 * 7 - 1}) {
        SCOPED_TRACE(at);
        store.View(2).ScanLine(4)[at] ^= 1;
        EXPECT_FALSE(store.ViewHolds(2, store.Plane));
        // A second XOR with 1 restores the byte, so the next offset starts from a view that
        // matches again.
        store.View(2).ScanLine(4)[at] ^= 1;
    }
}
