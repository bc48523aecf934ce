#include "ParallelRows.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr std::size_t kDefaultParallelFrom = std::size_t{1} << 20;

std::atomic<std::size_t> parallelFrom{kDefaultParallelFrom};

#if defined(__SANITIZE_THREAD__)
// Debian's oneTBB is not built with ThreadSanitizer, which therefore does not
// see the library hand the ranges to its threads and wait for them. The two
// hand-overs are told to it here; the threads doing ranges are not ordered
// among themselves, so a row that two of them touch is still reported.
char handedOut;
char rangeDone;
void WorkHandedOut() { __tsan_release(&handedOut); }
void RangeStarts() { __tsan_acquire(&handedOut); }
void RangeEnds() { __tsan_release(&rangeDone); }
void AllRangesDone() { __tsan_acquire(&rangeDone); }
#else
void WorkHandedOut() {}
void RangeStarts() {}
void RangeEnds() {}
void AllRangesDone() {}
#endif

// Calls `tell` as it goes, also when an exception passes.
struct TellOnExit {
    void (*tell)();
    ~TellOnExit() { tell(); }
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
    WorkHandedOut();
    const TellOnExit allDone{AllRangesDone};
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows), [&work](const tbb::blocked_range<std::int64_t>& range) {
        RangeStarts();
        const TellOnExit done{RangeEnds};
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
