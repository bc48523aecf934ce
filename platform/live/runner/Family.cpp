#include "Family.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The children of every thread of this process.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream listed(task.path() / "children");
        for (pid_t child = 0; listed >> child;)
            children.push_back(child);
    }
    return children;
}

std::string NameOf(pid_t process)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(process) + "/comm"), name);
    return name;
}

void WriteStatus(int statusPipe, int status)
{
    [[maybe_unused]] const ssize_t written = ::write(statusPipe, &status, sizeof status);
    ::close(statusPipe);
}

// The runner, for the handler of a stop asked.
volatile pid_t runnerToEnd = 0;

void EndTheRunner(int)
{
    if (runnerToEnd > 0)
        ::kill(runnerToEnd, SIGKILL);
}

// Waits for the runner's end, reaping whatever else ends meanwhile; a stop
// asked ends the runner first. The runner's status.
int WaitForTheRunner(pid_t runner)
{
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == runner)
            return status;
        if (ended < 0 && errno != EINTR)
            return status;
    }
}

} // namespace

std::vector<EndedProcess> EndChildren()
{
    std::vector<EndedProcess> ended;
    for (;;) {
        for (const pid_t child : Children()) {
            ended.push_back({child, NameOf(child)});
            ::kill(child, SIGKILL);
        }
        // Each end may hand this process the children of the one ended.
        int status = 0;
        if (::waitpid(-1, &status, 0) < 0 && errno == ECHILD)
            return ended;
    }
}

void ServeSupervised(int socket, int statusPipe, const std::function<int()>& serve)
{
    const pid_t program = ::getppid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The program's end as a signal it can answer, by ending the family.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Held until the runner is there to be ended.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stop, &before);
    if (::getppid() != program)
        ::_exit(0);
    const pid_t supervisor = ::getpid();
    const pid_t runner = ::fork();
    if (runner == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            ::_exit(0);
        ::close(statusPipe);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        // What its children leave behind comes to it, to be ended after
        // each request.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::_exit(serve());
    }
    ::close(socket);
    // Its status goes through the pipe: a program gone is no reason to stop.
    std::signal(SIGPIPE, SIG_IGN);
    runnerToEnd = runner;
    struct sigaction ending {};
    ending.sa_handler = EndTheRunner;
    sigemptyset(&ending.sa_mask);
    ::sigaction(SIGTERM, &ending, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    const int status = runner > 0 ? WaitForTheRunner(runner) : W_EXITCODE(127, 0);
    EndChildren();
    WriteStatus(statusPipe, status);
    ::_exit(0);
}
