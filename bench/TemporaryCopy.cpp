/*
 * Runs this program again as a copy of its executable in a temporary folder and reports how the
 * copy ended. The constructor copies the file; Run starts it with a marker in the environment, by
 * which RunningAsTemporaryCopy recognises the copy. Run changes the whole process's signal
 * handling and environment meanwhile, and undoes both before reporting a failed start.
 */
#include "TemporaryCopy.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kCopyMarker = "PIASKOWNICA_TEMPORARY_COPY";

[[noreturn]] void Fail(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace

bool RunningAsTemporaryCopy()
{
    return std::getenv(kCopyMarker) != nullptr;
}

std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    // A NUL ends each argument, the program's name first: after "prog" the loop starts at 5. If
    // nothing was read, npos + 1 wraps to 0 and the loop does not run.
    for (std::size_t at = all.find('\0') + 1; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        arguments.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

TemporaryProgramFolder::TemporaryProgramFolder()
    : program_(folder_.Path() / fs::read_symlink("/proc/self/exe").filename())
{
    fs::copy_file("/proc/self/exe", program_);
}

TemporaryProgramFolder::Finished TemporaryProgramFolder::Run(const std::vector<std::string>& arguments) const
{
    // argv points into these strings, so the list must be complete before the first pointer is
    // taken.
    std::vector<std::string> words{program_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The keys reach the copy too, which ends on them as usual; this program
    // lives on to remove the folder.
    sigset_t interrupting;
    sigemptyset(&interrupting);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupting, signal);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals stay ignored across an exec; without this the copy would ignore the keys
    // too.
    posix_spawnattr_setsigdefault(&attributes, &interrupting);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    struct sigaction ignore {}, previous[3];
    ignore.sa_handler = SIG_IGN;
    for (int i = 0; const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &ignore, &previous[i++]);

    ::setenv(kCopyMarker, "1", 1);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program_.c_str(), nullptr, &attributes, argv.data(), environ);
    ::unsetenv(kCopyMarker);
    posix_spawnattr_destroy(&attributes);
    Finished finished{};
    int status = 0;
    if (spawned == 0)
        while (::wait4(child, &status, 0, &finished.usage) < 0 && errno == EINTR) {
        }
    for (int i = 0; const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &previous[i++], nullptr);
    if (spawned != 0)
        Fail(spawned, "posix_spawn");
    // An exit code of 3 stays 3; an end by SIGINT, signal 2, gives 130.
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}
