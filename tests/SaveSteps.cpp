/*
 * Wraps three system calls for the tests. Flushes and renames are logged before they are tried, so
 * a step that fails is in the log too; a call told to fail returns -1 without reaching the system.
 */
#include "SaveSteps.h"

#include <cerrno>
#include <cstdarg>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<SaveStep> saveSteps;
int failFileFlush = 0;
int failFolderOpen = 0;
int failFolderFlush = 0;

namespace {

std::string PathOf(int descriptor)
{
    char path[4096];
    // readlink adds no terminating null, so the string is built from the length it returns.
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

// True, with errno set, when `fail` holds an errno, which it then gives up.
bool Failed(int& fail)
{
    if (!fail)
        return false;
    errno = std::exchange(fail, 0);
    return true;
}

} // namespace

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_fsync(int descriptor);
extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_open(const char* path, int flags, ...)
{
    // The flag is tested first, so that an open without it leaves the waiting error in place.
    if ((flags & O_DIRECTORY) && Failed(failFolderOpen))
        return -1;
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return __real_open(path, flags, mode);
}

extern "C" int __wrap_fsync(int descriptor)
{
    // Zeroed, so that a failed fstat logs a file of 0 bytes.
    struct stat status {};
    ::fstat(descriptor, &status);
    const bool folder = S_ISDIR(status.st_mode);
    saveSteps.push_back({folder ? "flush folder" : "flush file", PathOf(descriptor), "", status.st_size});
    // Only the error for this kind of descriptor is used up.
    if (Failed(folder ? failFolderFlush : failFileFlush))
        return -1;
    return __real_fsync(descriptor);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
    saveSteps.push_back({"rename", from, to});
    return __real_rename(from, to);
}
