#include <ParallelRows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// Written without order by the races planted below.
int plantedRace = 0;

// Waits, for ten seconds at most, until `count` reaches `least`, through
// relaxed loads, which order nothing for ThreadSanitizer.
void AwaitRelaxed(const std::atomic<int>& count, int least)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.load(std::memory_order_relaxed) < least && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

// Every range writes the same cell. The first waits until a second, which
// must then be on another thread, has written it too.
void RangesOfOneLoopWriteOneCell()
{
    std::atomic<int> written{0};
    ForEachRowRangeInParallel(1000, 1, [&written](std::int64_t begin, std::int64_t) {
        plantedRace = static_cast<int>(begin);
        written.fetch_add(1, std::memory_order_relaxed);
        AwaitRelaxed(written, 2);
    });
}

// A loop on a thread of its own writes the cell in the ranges that its own
// thread does (the calling thread always does one); once that loop has
// returned, this thread runs a loop of its own and then reads the
// cell. Nothing orders the two loops: a hand-over shared by all loops would
// make the second seem to come after the first, and hide the race.
void LoopsOfTwoThreadsMeetInOneCell()
{
    std::atomic<int> otherLoopDone{0};
    std::thread other([&otherLoopDone] {
        const std::thread::id self = std::this_thread::get_id();
        ForEachRowRangeInParallel(1000, 1, [self](std::int64_t, std::int64_t) {
            if (std::this_thread::get_id() == self)
                plantedRace = 1;
        });
        otherLoopDone.store(1, std::memory_order_relaxed);
    });
    AwaitRelaxed(otherLoopDone, 1);
    ForEachRowRangeInParallel(1000, 1, [](std::int64_t, std::int64_t) {});
    const int seen = plantedRace;
    other.join();
    // What was read is the status, so that the read is kept.
    std::exit(seen == 1 ? 0 : 2);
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

// Races planted for ThreadSanitizer, which must report each with the
// suppressions in force: were one hidden, the sanitizer's pass would be green
// without having looked. Each runs in a child process, whose end
// ThreadSanitizer turns into status 66 once it has reported.
TEST(ParallelRows, ThreadSanitizerReportsRacesThroughTheLoops)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Only a ThreadSanitizer build sees races.";
#endif
    const ParallelThresholdForTesting everything(0);
    ASSERT_TRUE(SplitsAcrossCores(1)) << "one core: nothing runs at the same time";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<const char*, void (*)()> cases[] = {
        {"ranges of one loop", RangesOfOneLoopWriteOneCell},
        {"loops of two threads", LoopsOfTwoThreadsMeetInOneCell},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EXIT(
            {
                plant();
                std::exit(0);
            },
            testing::ExitedWithCode(66), "ThreadSanitizer: data race.*Location is global '[^']*plantedRace");
    }
}
