#include "LockedTemporaryFolder.h"

#include <Exception.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path TemporaryRoot()
{
    std::error_code error;
    fs::path root = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : root;
}

// A descriptor of the folder holding its lock, or -1 when another holds it.
int TakeLock(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// A folder of ours under a name that RemoveAbandoned passes over: made
// under it and renamed to the held name only once locked, so that no other
// start can take it for abandoned between its making and its lock.
constexpr const char* kUnlockedMark = "new-";

} // namespace

LockedTemporaryFolder::LockedTemporaryFolder(const std::string& prefix)
{
    const fs::path root = TemporaryRoot();
    std::string made = (root / (kUnlockedMark + prefix + "XXXXXX")).string();
    if (!::mkdtemp(made.data()))
        throw Exception("The program cannot make a folder in " + root.string() + ": " + std::strerror(errno));
    descriptor_ = TakeLock(made);
    const fs::path held = root / (prefix + made.substr(made.size() - 6));
    if (descriptor_ < 0 || ::rename(made.c_str(), held.c_str()) != 0) {
        const int error = errno;
        if (descriptor_ >= 0)
            ::close(descriptor_);
        ::rmdir(made.c_str());
        throw Exception("The program cannot hold its folder " + held.string() + ": " + std::strerror(error));
    }
    path_ = held.string();
}

LockedTemporaryFolder::~LockedTemporaryFolder()
{
    std::error_code ignored;
    fs::remove_all(path_.str(), ignored);
    ::close(descriptor_);
}

void LockedTemporaryFolder::RemoveAbandoned(const std::string& prefix)
{
    std::error_code error;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(TemporaryRoot(), error))
        if (entry.path().filename().string().starts_with(prefix) && entry.is_directory(error))
            folders.push_back(entry.path());
    for (const fs::path& folder : folders) {
        const int descriptor = TakeLock(folder);
        if (descriptor < 0)
            continue;
        fs::remove_all(folder, error);
        ::close(descriptor);
    }
}
