// The plane store's transfers and copies split across the cores: the
// threshold is lowered so that pictures of a few hundred rows are split, and
// every outcome is the one the store gives row by row.

#include "PlaneStoreOnBitmaps.h"

#include <ExpectThrowMessage.h>
#include <ParallelRows.h>
#include <PlanePattern.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 300;

class ParallelTransfer : public testing::Test {
protected:
    ParallelTransfer() { store.AllocatePlanes(kWidth, kHeight); }

    const ParallelThresholdForTesting everything{0};
    PlaneStoreOnBitmaps store;
};

} // namespace

TEST_F(ParallelTransfer, ReadAndWriteMoveEveryRow)
{
    FillBitmap(store.View(1), kWidth, kHeight, 1);
    store.ReadPlanesFromView(1);
    EXPECT_EQ(FirstRowOtherThan(store.Plane, kWidth, kHeight, 1), kHeight);

    FillBitmap(store.View(2), kWidth, kHeight, 2);
    FillPlanes(store.Plane, kWidth, kHeight, 3);
    store.WritePlanesToView(2);
    for (int y = 0; y < kHeight; ++y)
        for (int i = 0; i < 3 * kWidth; ++i)
            ASSERT_EQ(store.View(2).ScanLine(y)[i], Pattern(i / 3, y, i % 3, 3)) << "row " << y << " byte " << i;
    EXPECT_EQ(store.refreshes, (std::array<int, 2>{0, 1}));
}

TEST_F(ParallelTransfer, RowsAreAskedForOnceInOrder)
{
    FillBitmap(store.View(1), kWidth, kHeight, 1);
    store.ReadPlanesFromView(1);
    store.View(2) = std::move(store.View(1));
    store.WritePlanesToView(2);
    ASSERT_EQ(store.rowsAsked.size(), 2u * kHeight);
    for (int y = 0; y < 2 * kHeight; ++y)
        ASSERT_EQ(store.rowsAsked[static_cast<std::size_t>(y)], y % kHeight) << y;
}

// A bitmap that ends inside the planes: the rows above its end move, none
// below, the error is the bitmap's own for its first missing row, and a write
// does not repaint.
TEST_F(ParallelTransfer, MissingRowLeavesWhatRowByRowLeaves)
{
    for (int bitmapRows : {0, 1, 173, kHeight - 1}) {
        SCOPED_TRACE(std::to_string(bitmapRows) + " bitmap rows");
        FillPlanes(store.Plane, kWidth, kHeight, 1);
        FillBitmap(store.View(1), kWidth, bitmapRows, 2);
        const std::string missing = "Scan line index out of range: row " + std::to_string(bitmapRows)
                                    + " of a bitmap with " + std::to_string(bitmapRows) + " rows.";
        EXPECT_THROW_MESSAGE(store.ReadPlanesFromView(1), EInvalidGraphicOperation, missing);
        EXPECT_EQ(FirstRowOtherThan(store.Plane, kWidth, kHeight, 2), bitmapRows);
        for (int y = bitmapRows; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(store.Plane[0][y][x], Pattern(x, y, 0, 1)) << "row " << y;

        FillBitmap(store.View(2), kWidth, bitmapRows, 3);
        EXPECT_THROW_MESSAGE(store.WritePlanesToView(2), EInvalidGraphicOperation, missing);
        for (int y = 0; y < bitmapRows; ++y)
            for (int i = 0; i < 3 * kWidth; ++i)
                ASSERT_EQ(store.View(2).ScanLine(y)[i], Pattern(i / 3, y, i % 3, 2)) << "row " << y;
        EXPECT_EQ(store.refreshes[1], 0);
    }
}

TEST_F(ParallelTransfer, BackupAndRestoreCopyEveryRow)
{
    FillPlanes(store.Plane, kWidth, kHeight, 1);
    store.SaveBackup();
    FillPlanes(store.Plane, kWidth, kHeight, 2);
    EXPECT_EQ(FirstRowOtherThan(store.Backup, kWidth, kHeight, 1), kHeight);
    store.RestoreFromBackup();
    EXPECT_EQ(FirstRowOtherThan(store.Plane, kWidth, kHeight, 1), kHeight);
    EXPECT_EQ(FirstRowOtherThan(store.Backup, kWidth, kHeight, 1), kHeight);
}
