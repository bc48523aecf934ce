#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Loops over many rows split across the processor's cores.
//
// The caller's thread hands the ranges out and takes part in the work, and
// the call returns only once every range is done: the worker threads run
// nothing outside such a call, so the window's handlers still run one at a
// time, each to its end.

// Rows begin..end-1 of a loop, done by one thread.
using RowRangeWork = std::function<void(std::int64_t begin, std::int64_t end)>;

// Runs `work` over rows 0..rows-1 in ranges that cover each row once. Work
// that SplitsAcrossCores() does not split is one range on the calling
// thread; larger work is split across all cores (a benchmark may limit them),
// its ranges done in any order and at the same time, so `work` must touch
// only the rows it is given. An exception from `work` comes out of this call
// once the ranges under way have ended.
void ForEachRowRangeInParallel(std::int64_t rows, std::size_t bytes, const RowRangeWork& work);

// Whether ForEachRowRangeInParallel splits work of `bytes` bytes: from
// ParallelFromBytes() on, when more than one thread may take part.
bool SplitsAcrossCores(std::size_t bytes);

// Below this many bytes a loop stays on the calling thread: handing out the
// work would cost more than the other cores save. About a megabyte.
std::size_t ParallelFromBytes();

// Sets the threshold while it lives, so that tests run small pictures through
// the code that splits them. Not for use while a loop is under way.
class ParallelThresholdForTesting {
public:
    explicit ParallelThresholdForTesting(std::size_t bytes);
    ~ParallelThresholdForTesting();
    ParallelThresholdForTesting(const ParallelThresholdForTesting&) = delete;
    ParallelThresholdForTesting& operator=(const ParallelThresholdForTesting&) = delete;

private:
    std::size_t previous_;
};
