#pragma once

#include "String.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <span>

#include <sys/types.h>
#include <sys/uio.h>

// An open file descriptor, closed when it goes out of scope.
class PosixFile {
public:
    PosixFile() = default;
    explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    ~PosixFile();

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }

    // Closes the file now; false, with errno set, when the system reports a
    // failure (for a file being written, the last chance to hear of one).
    bool Close();

private:
    int descriptor_ = -1;
};

// Opens a regular file to be read, never waiting (a named pipe without a
// writer is refused at once). Raises EFOpenError naming the file and either
// what it is, when it is not a regular file, or the system's reason.
PosixFile OpenForReading(const String& fileName);

// One version of what a path now leads to, through any links, read without
// opening it (a named pipe opened would wait for a writer). A file replaced,
// rewritten or gone since is another version: its device, inode, size or
// times tell it apart. All zero where the path leads nowhere.
struct FileVersion {
    bool Exists = false;
    mode_t Mode = 0;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool IsFile() const;
    // What stands there when it is not a regular file: "a named pipe",
    // "a folder"; empty for a file, or for nothing at all.
    String Kind() const;

    bool operator==(const FileVersion&) const = default;
};
FileVersion VersionOf(const String& path);

// The system's wording for an errno value, e.g. "No such file or directory".
String SystemReason(int errorNumber);

// A path as messages show it: in double quotes.
String Quoted(const String& path);

// Moves every byte of `buffers` with `transfer(buffers, count, movedSoFar)`,
// a preadv or writev style call, in batches the kernel takes and resuming
// after partial transfers; the buffers are used up. Returns the bytes moved,
// fewer than asked for only when `transfer` returns 0 (end of file), or -1
// with errno set.
template <class Transfer>
std::int64_t TransferAll(std::span<iovec> buffers, Transfer transfer)
{
    std::int64_t moved = 0;
    std::size_t first = 0;
    for (;;) {
        while (first < buffers.size() && buffers[first].iov_len == 0)
            ++first;
        if (first == buffers.size())
            return moved;
        const int count = static_cast<int>(std::min<std::size_t>(buffers.size() - first, IOV_MAX));
        const ssize_t done = transfer(&buffers[first], count, moved);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? -1 : moved;
        moved += done;
        for (auto left = static_cast<std::size_t>(done); left > 0;) {
            iovec& buffer = buffers[first];
            const std::size_t taken = std::min(left, buffer.iov_len);
            buffer.iov_base = static_cast<char*>(buffer.iov_base) + taken;
            buffer.iov_len -= taken;
            left -= taken;
            if (buffer.iov_len == 0)
                ++first;
        }
    }
}
