#include "PosixFile.h"

#include "Exception.h"

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PosixFile::PosixFile(PosixFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept
{
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

PosixFile::~PosixFile()
{
    Close();
}

bool PosixFile::Close()
{
    if (descriptor_ < 0)
        return true;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    return ::close(std::exchange(descriptor_, -1)) == 0;
}

namespace {

// What a file that is not a regular one is, in words.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

[[noreturn]] void RefuseNonRegular(const String& fileName, mode_t mode)
{
    throw EFOpenError(Quoted(fileName) + " is " + KindOf(mode) + ", not a picture file.");
}

[[noreturn]] void RefuseUnreadable(const String& fileName, int errorNumber)
{
    throw EFOpenError("Cannot read " + Quoted(fileName) + ": " + SystemReason(errorNumber) + ".");
}

std::int64_t Nanoseconds(const timespec& time)
{
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

} // namespace

bool FileVersion::IsFile() const
{
    return Exists && S_ISREG(Mode);
}

String FileVersion::Kind() const
{
    return Exists && !IsFile() ? String(KindOf(Mode)) : String();
}

FileVersion VersionOf(const String& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {.Exists = true,
            .Mode = status.st_mode,
            .Device = status.st_dev,
            .Inode = status.st_ino,
            .Size = status.st_size,
            .ModifiedNs = Nanoseconds(status.st_mtim),
            .ChangedNs = Nanoseconds(status.st_ctim)};
}

PosixFile OpenForReading(const String& fileName)
{
    // Without O_NONBLOCK a named pipe holds open() until some writer comes;
    // O_NOCTTY keeps a terminal from becoming ours.
    PosixFile file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file.IsOpen()) {
        const int reason = errno;
        // A socket cannot be opened at all, and a device may be closed to us:
        // what the file is then says more than the system's reason.
        if (::stat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            RefuseNonRegular(fileName, status.st_mode);
        throw EFOpenError("Cannot open " + Quoted(fileName) + ": " + SystemReason(reason) + ".");
    }
    if (::fstat(file.Descriptor(), &status) != 0)
        RefuseUnreadable(fileName, errno);
    if (!S_ISREG(status.st_mode))
        RefuseNonRegular(fileName, status.st_mode);
    // Reads of a regular file never wait anyway; the flag goes so that the
    // descriptor behaves as any other.
    const int flags = ::fcntl(file.Descriptor(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Descriptor(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        RefuseUnreadable(fileName, errno);
    return file;
}

String SystemReason(int errorNumber)
{
    char text[256];
    return String(std::string(strerror_r(errorNumber, text, sizeof text)));
}

String Quoted(const String& path)
{
    return "\"" + path + "\"";
}
