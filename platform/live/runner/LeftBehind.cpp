#include "LeftBehind.h"

#include "FaultReport.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The libraries whose thread pools are the runner's own.
constexpr const char* kOwnPools[] = {"libtbb"};

std::atomic<bool> counting = false;
std::atomic<int> operationThreads = 0;
std::int64_t memoryAfterLoad = 0;

// What a run may keep of private memory beyond what its module held as it
// loaded: a quarter of the runner's limit, half the machine's memory, or as
// many megabytes as PIASKOWNICA_KEPT_MEMORY_MB says.
std::int64_t KeptMemoryBound()
{
    if (const char* megabytes = std::getenv("PIASKOWNICA_KEPT_MEMORY_MB"))
        return std::strtoll(megabytes, nullptr, 10) << 20;
    return static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / 8;
}

// The runner's private memory in its tables now, in bytes.
std::int64_t PrivateMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string field; status >> field;) {
        std::int64_t kilobytes = 0;
        if (field == "RssAnon:" && status >> kilobytes)
            return kilobytes * 1024;
    }
    return 0;
}

bool StartedByOwnPool(const void* caller)
{
    Dl_info where{};
    if (!::dladdr(caller, &where) || !where.dli_fname)
        return false;
    for (const char* pool : kOwnPools)
        if (std::strstr(where.dli_fname, pool))
            return true;
    return false;
}

struct ThreadStartOf {
    void* (*start)(void*);
    void* argument;
    bool counted;
};

// Every thread starts with its alternate stack, and a counted one is counted
// as running until its start routine has returned, or its thread unwound.
void* RunThread(void* started)
{
    const ThreadStartOf start = *static_cast<ThreadStartOf*>(started);
    delete static_cast<ThreadStartOf*>(started);
    TakeAlternateStack();
    struct Ends {
        ~Ends()
        {
            if (counted)
                --operationThreads;
        }
        bool counted;
    } ends{start.counted};
    return start.start(start.argument);
}

using ThreadStart = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

ThreadStart RealThreadStart()
{
    static const auto real = reinterpret_cast<ThreadStart>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

} // namespace

// Every thread of the runner starts here: the runner exports it, so that it
// stands before the C library's for oneTBB, the C++ library and the modules.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    const bool counted = counting && !StartedByOwnPool(__builtin_return_address(0));
    auto* started = new (std::nothrow) ThreadStartOf{start, argument, counted};
    if (!started)
        return EAGAIN;
    if (counted)
        ++operationThreads;
    const int result = RealThreadStart()(thread, attributes, RunThread, started);
    if (result != 0) {
        if (counted)
            --operationThreads;
        delete started;
    }
    return result;
}

void CountOperationThreads()
{
    counting = true;
}

void NoteMemoryAfterLoad()
{
    memoryAfterLoad = PrivateMemory();
}

std::string LeftBehindByRun()
{
    if (operationThreads > 0)
        return "a thread it started still runs";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' own memory beside the runner's has no bound to be told by.
    const std::int64_t kept = PrivateMemory() - memoryAfterLoad;
    if (kept > KeptMemoryBound())
        return "it kept " + std::to_string(kept >> 20) + " MB of memory after its run";
#endif
    return {};
}
