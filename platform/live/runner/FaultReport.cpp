#include "FaultReport.h"

#include <RunnerExchange.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The signals whose default ends the process.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

constexpr std::size_t kAlternateStackBytes = 256 * 1024;

int reportSocket = -1;
char modulePath[PATH_MAX];
std::atomic<bool> moduleInUse = false;
std::atomic_flag reported = ATOMIC_FLAG_INIT;

// The module's load address, from the loader's list of what is loaded, which
// is read without a lock: the module may be still loading, its static
// initialisers running.
std::uint64_t LoadAddressOfModuleInUse()
{
    for (const link_map* each = _r_debug.r_map; each; each = each->l_next)
        if (each->l_name && std::strcmp(each->l_name, modulePath) == 0)
            return each->l_addr;
    return 0;
}

// The frames of a stop as the report sends them, taken by the unwinder,
// which tells an instruction that a signal interrupted from a return
// address: from that instruction on, so that the first frame is where the
// thread was when it faulted, even when the handler is the sanitizer's, and
// each later one a return address.
struct StopFrames {
    std::uint64_t* into;
    std::size_t count = 0;
};

_Unwind_Reason_Code TakeFrame(_Unwind_Context* context, void* taken)
{
    auto& frames = *static_cast<StopFrames*>(taken);
    int interrupted = 0;
    const _Unwind_Ptr at = _Unwind_GetIPInfo(context, &interrupted);
    if (interrupted)
        frames.count = 0;
    frames.into[frames.count++] = at;
    return frames.count < kStopFrames ? _URC_NO_REASON : _URC_NORMAL_STOP;
}

void WriteStop(StopCause cause, int detail)
{
    if (!moduleInUse.load() || reported.test_and_set())
        return;
    StopReport report(cause, detail, LoadAddressOfModuleInUse());
    StopFrames frames{report.Frames};
    _Unwind_Backtrace(TakeFrame, &frames);
    [[maybe_unused]] const ssize_t written = ::write(reportSocket, &report, StopReport::Bytes(frames.count));
}

void OnEndingSignal(int signal)
{
    WriteStop(StopCause::Signal, signal);
    // Ended by the signal itself, as without the report.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    ::_exit(128 + signal);
}

void OnExit()
{
    WriteStop(StopCause::Exit, 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
void OnSanitizerDeath()
{
    WriteStop(StopCause::Sanitizer, 0);
}
#endif

// This thread's alternate signal stack, taken back when the thread ends.
struct AlternateStack {
    AlternateStack()
    {
        memory = ::mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            memory = nullptr;
            return;
        }
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kAlternateStackBytes;
        ::sigaltstack(&stack, nullptr);
    }
    ~AlternateStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAlternateStackBytes);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

    void* memory;
};

// The latest throw's place, written by any thread that throws, without
// taking memory: a throw of std::bad_alloc must not throw again.
std::mutex throwsLock;
std::uint64_t throwLoadAddress = 0;
std::uint64_t throwFrames[kStopFrames];
std::size_t throwFrameCount = 0;

using Throw = void (*)(void*, void*, void (*)(void*));

Throw RealThrow()
{
    static const auto real = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

} // namespace

void ReportStopsTo(int socket)
{
    reportSocket = socket;
    // Once now, so that the unwinder's first walk later, in a handler, takes
    // no lock and loads no library.
    std::uint64_t warmUp[kStopFrames];
    StopFrames frames{warmUp};
    _Unwind_Backtrace(TakeFrame, &frames);
    TakeAlternateStack();
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
    std::atexit(OnExit);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_set_death_callback(OnSanitizerDeath);
    // UndefinedBehaviorSanitizer's runtime beside AddressSanitizer's keeps a
    // callback of its own.
    if (void* undefinedBehaviour = ::dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD))
        if (void* set = ::dlsym(undefinedBehaviour, "__sanitizer_set_death_callback"))
            reinterpret_cast<void (*)(void (*)())>(set)(OnSanitizerDeath);
#endif
}

void SetModuleInUse(const char* path)
{
    if (path) {
        std::strncpy(modulePath, path, sizeof modulePath - 1);
        moduleInUse = true;
    } else {
        moduleInUse = false;
    }
}

void TakeAlternateStack()
{
    thread_local AlternateStack stack;
}

ThrowPlace LatestThrow()
{
    const std::lock_guard lock(throwsLock);
    return {throwLoadAddress, std::vector<std::uint64_t>(throwFrames, throwFrames + throwFrameCount)};
}

void ForgetThrows()
{
    const std::lock_guard lock(throwsLock);
    throwFrameCount = 0;
}

// Every throw of the runner, a module's and its libraries' (OpenCV's) among
// them, comes here first: the runner exports it, so that it stands before
// the C++ library's.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, void* type, void (*destroy)(void*))
{
    if (moduleInUse.load()) {
        std::uint64_t frames[kStopFrames];
        StopFrames taken{frames};
        _Unwind_Backtrace(TakeFrame, &taken);
        const std::lock_guard lock(throwsLock);
        throwLoadAddress = LoadAddressOfModuleInUse();
        std::memcpy(throwFrames, frames, taken.count * sizeof frames[0]);
        throwFrameCount = taken.count;
    }
    RealThrow()(thrown, type, destroy);
    std::abort();
}
