/*
 * Writes the buffer straight into the named file with bare POSIX calls, with no stream buffer or
 * temporary file between.
 */
#include "FileWriteBound.h"

#include <fcntl.h>
#include <unistd.h>

bool WriteAndFlush(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < size;) {
        // One call may take fewer bytes than asked: after 4096 of 10000, the next starts at 4096
        // and asks for 5904.
        const ssize_t moved = ::write(descriptor, bytes + done, size - done);
        written = moved > 0;
        done += written ? static_cast<std::size_t>(moved) : 0;
    }
    ::fsync(descriptor);
    ::close(descriptor);
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
    return written;
}
