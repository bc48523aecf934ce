#include "ParallelRows.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>

namespace {

constexpr std::size_t kDefaultParallelFrom = std::size_t{1} << 20;

std::atomic<std::size_t> parallelFrom{kDefaultParallelFrom};

} // namespace

void ForEachRowRangeInParallel(std::int64_t rows, std::size_t bytes, const RowRangeWork& work)
{
    if (rows <= 0)
        return;
    if (bytes < ParallelFromBytes() || rows == 1) {
        work(0, rows);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows),
                      [&work](const tbb::blocked_range<std::int64_t>& range) { work(range.begin(), range.end()); });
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
