#include "PosixFile.h"

#include "Exception.h"

#include <cstring>
#include <utility>

#include <fcntl.h>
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

PosixFile OpenForReading(const String& fileName)
{
    PosixFile file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        throw EFOpenError("Cannot open " + Quoted(fileName) + ": " + SystemReason(errno) + ".");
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
