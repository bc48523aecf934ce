#include <ParallelRows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What one loop gave its work: the ranges, on which threads, and how often
// each row.
struct RangesSeen {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<int> timesDone;
    std::vector<std::thread::id> threads;
};

RangesSeen RangesOf(std::int64_t rows, std::size_t bytes)
{
    std::mutex lock;
    RangesSeen seen;
    seen.timesDone.assign(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)), 0);
    ForEachRowRangeInParallel(rows, bytes, [&](std::int64_t begin, std::int64_t end) {
        const std::lock_guard hold(lock);
        seen.ranges.emplace_back(begin, end);
        seen.threads.push_back(std::this_thread::get_id());
        for (std::int64_t row = begin; row < end; ++row)
            ++seen.timesDone[static_cast<std::size_t>(row)];
    });
    return seen;
}

} // namespace

TEST(ParallelRows, EveryRowIsDoneExactlyOnce)
{
    const ParallelThresholdForTesting everything(0);
    for (std::int64_t rows : {1, 2, 3, 1000, 65535}) {
        SCOPED_TRACE(rows);
        const RangesSeen seen = RangesOf(rows, 1);
        for (std::int64_t row = 0; row < rows; ++row)
            ASSERT_EQ(seen.timesDone[static_cast<std::size_t>(row)], 1) << "row " << row;
        for (const auto& [begin, end] : seen.ranges)
            EXPECT_LT(begin, end);
    }
}

TEST(ParallelRows, WorkUnderTheThresholdIsOneRangeOnTheCallingThread)
{
    EXPECT_EQ(ParallelFromBytes(), std::size_t{1} << 20);
    const RangesSeen seen = RangesOf(4096, ParallelFromBytes() - 1);
    ASSERT_EQ(seen.ranges.size(), 1u);
    EXPECT_EQ(seen.ranges[0], (std::pair<std::int64_t, std::int64_t>{0, 4096}));
    EXPECT_EQ(seen.threads[0], std::this_thread::get_id());
}

TEST(ParallelRows, NoRowsNoWork)
{
    const ParallelThresholdForTesting everything(0);
    for (std::int64_t rows : {0, -1})
        EXPECT_TRUE(RangesOf(rows, 1).ranges.empty()) << rows;
}

TEST(ParallelRows, ThresholdComesBackWhenTheTestsSettingEnds)
{
    const std::size_t before = ParallelFromBytes();
    {
        const ParallelThresholdForTesting lowered(16);
        EXPECT_EQ(ParallelFromBytes(), 16u);
    }
    EXPECT_EQ(ParallelFromBytes(), before);
}

TEST(ParallelRows, ExceptionFromARangeReachesTheCaller)
{
    const ParallelThresholdForTesting everything(0);
    EXPECT_THROW(ForEachRowRangeInParallel(1000, 1,
                                           [](std::int64_t begin, std::int64_t end) {
                                               if (begin <= 500 && 500 < end)
                                                   throw std::runtime_error("row 500");
                                           }),
                 std::runtime_error);
}
