#include "Family.h"
#include "FaultReport.h"
#include "LeftBehind.h"
#include "OperationHost.h"

#include <ParallelRows.h>

#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <tbb/task_arena.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// An operation that takes memory without end gets std::bad_alloc once the
// runner's heap and private mappings reach half the machine's memory, long
// before the machine would swap. The sanitizers reserve far more address
// space than they use, so a checked build sets no limit.
void LimitMemory()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const auto machine = static_cast<rlim_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{machine / 2, machine / 2};
    ::setrlimit(RLIMIT_DATA, &limit);
#endif
    // And if memory still runs out, the kernel ends the runner first.
    if (std::FILE* score = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", score);
        std::fclose(score);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Every worker of oneTBB's pool started now, as the runner waits for its
// first request, rather than one by one in the first run: a runner is
// started ahead of its use. Each waits, without taking the processor, for
// the others to come, for a moment at most.
void StartWorkers()
{
    const int workers = tbb::this_task_arena::max_concurrency();
    std::mutex lock;
    std::condition_variable came;
    int arrived = 0;
    // Through the loops' own split, as an operation's would go: enough bytes
    // that it splits, a row for each worker.
    const auto arrive = [&](std::int64_t begin, std::int64_t end) {
        std::unique_lock held(lock);
        arrived += static_cast<int>(end - begin);
        came.notify_all();
        came.wait_for(held, std::chrono::milliseconds(50), [&] { return arrived >= workers; });
    };
    ForEachRowRangeInParallel(workers, std::numeric_limits<std::size_t>::max(), arrive);
}
#endif

} // namespace

// piaskownica-runner SOCKET STATUS: runs the operations of one's own for the
// program that holds the other end of the socket pair whose end is
// descriptor SOCKET, and that started it so that it ends with the program
// (PR_SET_PDEATHSIG). It ends as soon as the program closes its end, and its
// supervisor writes its status to the pipe whose writing end is STATUS once
// it and every process it started have ended.
int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const int socket = std::atoi(argv[1]);
    const int statusPipe = std::atoi(argv[2]);
    // Its end of the exchange goes to no program that an operation starts;
    // a process forked without a new program keeps it, and the program
    // watches the runner's process, not the socket, for the runner's end.
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    ServeSupervised(socket, statusPipe, [socket] {
        LimitMemory();
        CountOperationThreads();
        ReportStopsTo(socket);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Under the sanitizers each thread makes a fault's report slower,
        // and a checked build is not run for speed.
        StartWorkers();
#endif
        OperationHost host(socket);
        const bool served = host.Serve();
        // Straight out once the program has gone: the static destructors of
        // the modules loaded are a person's code, which must not hold the end.
        std::fflush(nullptr);
        return served ? 0 : 1;
    });
}
