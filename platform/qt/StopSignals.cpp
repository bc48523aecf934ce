/*
 * Turns SIGINT and SIGTERM into a call of `stop_` on the event loop: the handler writes a byte
 * into a pipe, whose read end wakes the notifier. The pipe and the previous actions are shared by
 * the whole file, so only one object may live at a time.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM};

// Written by the handler, which may run on any thread and may only do what
// is safe inside a signal handler; read by the event loop.
int signalled[2] = {-1, -1};
struct sigaction previous[kStopSignals.size()];

void Signalled(int)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalled[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop))
{
    // Non-blocking, so that a full pipe cannot stall the handler and the draining below ends once
    // the pipe is empty.
    if (::pipe2(signalled, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalled[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Signals that came before this read share one call.
        while (::read(signalled[0], bytes, sizeof bytes) > 0) {
        }
        stop_();
    });
    struct sigaction action {};
    action.sa_handler = Signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &action, &previous[i]);
}

StopSignals::~StopSignals()
{
    if (!notifier_)
        return;
    // The old actions return first, so that no signal finds the pipe closed.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    notifier_.reset();
    for (int& end : signalled) {
        ::close(end);
        end = -1;
    }
}
