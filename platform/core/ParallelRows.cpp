#include "ParallelRows.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <memory>

#if defined(PIASKOWNICA_THREAD_SANITIZE)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr std::size_t kDefaultParallelFrom = std::size_t{1} << 20;

std::atomic<std::size_t> parallelFrom{kDefaultParallelFrom};

#if defined(PIASKOWNICA_THREAD_SANITIZE)
// Debian's oneTBB is not built with ThreadSanitizer, and under it this file
// is compiled uninstrumented too, so that oneTBB's templates instantiated
// here are as unseen as the library they belong to. ThreadSanitizer therefore
// does not see oneTBB hand one loop's ranges to its threads and wait for
// them: those two hand-overs are told to it here, on marks of this loop
// alone. Marks shared by every loop would order loops that run at the same
// time on different threads (a reading's and the window's), and hide a race
// between them. The marks live on the heap, as freeing them makes
// ThreadSanitizer forget them, so no later loop inherits their order. The
// threads doing ranges are not ordered among themselves, so a row that two
// of them touch is still reported.
class HandOvers {
public:
    void WorkHandedOut() { __tsan_release(&marks_[0]); }
    void RangeStarts() { __tsan_acquire(&marks_[0]); }
    void RangeEnds() { __tsan_release(&marks_[1]); }
    void AllRangesDone() { __tsan_acquire(&marks_[1]); }

private:
    std::unique_ptr<char[]> marks_ = std::make_unique<char[]>(2);
};
#else
struct HandOvers {
    void WorkHandedOut() {}
    void RangeStarts() {}
    void RangeEnds() {}
    void AllRangesDone() {}
};
#endif

// Calls `tell` as it goes, also when an exception passes.
struct TellOnExit {
    HandOvers& handOvers;
    void (HandOvers::*tell)();
    ~TellOnExit() { (handOvers.*tell)(); }
};

} // namespace

void ForEachRowRangeInParallel(std::int64_t rows, std::size_t bytes, const RowRangeWork& work)
{
    if (rows <= 0)
        return;
    if (!SplitsAcrossCores(bytes) || rows == 1) {
        work(0, rows);
        return;
    }
    HandOvers handOvers;
    handOvers.WorkHandedOut();
    const TellOnExit allDone{handOvers, &HandOvers::AllRangesDone};
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows),
                      [&work, &handOvers](const tbb::blocked_range<std::int64_t>& range) {
                          handOvers.RangeStarts();
                          const TellOnExit done{handOvers, &HandOvers::RangeEnds};
                          work(range.begin(), range.end());
                      });
}

bool SplitsAcrossCores(std::size_t bytes)
{
    const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return bytes >= ParallelFromBytes() && allowed > 1 && tbb::this_task_arena::max_concurrency() > 1;
}

std::size_t ParallelFromBytes()
{
    return parallelFrom.load(std::memory_order_relaxed);
}

ParallelThresholdForTesting::ParallelThresholdForTesting(std::size_t bytes)
    : previous_(parallelFrom.exchange(bytes, std::memory_order_relaxed))
{
}

ParallelThresholdForTesting::~ParallelThresholdForTesting()
{
    parallelFrom.store(previous_, std::memory_order_relaxed);
}
