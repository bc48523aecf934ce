#pragma once

#include <String.h>

#include <string>

// A folder of its own under the system's temporary folder, held with a lock
// for as long as the object lives and removed with everything in it when it
// goes. A program that crashes cannot remove its folder, but its lock ends
// with it: the next start removes every such folder that no one holds.
class LockedTemporaryFolder {
public:
    // A new folder named `prefix` and six characters; raises Exception when
    // it cannot be made.
    explicit LockedTemporaryFolder(const std::string& prefix);
    ~LockedTemporaryFolder();
    LockedTemporaryFolder(const LockedTemporaryFolder&) = delete;
    LockedTemporaryFolder& operator=(const LockedTemporaryFolder&) = delete;

    const String& Path() const { return path_; }

    // Removes the folders of `prefix` left by programs that have ended: those
    // whose lock can be taken. Process ids are reused, so the lock, not a
    // name or an id, tells whether a folder is still in use.
    static void RemoveAbandoned(const std::string& prefix);

private:
    String path_;
    int descriptor_ = -1;
};
