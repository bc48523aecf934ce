#pragma once

// The real program, run by a test as a process of its own.

#include <QDeadlineTimer>
#include <QProcess>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Waits on `done` while `program` runs; false once a minute has gone by or
// the program has ended.
inline bool WaitWhileRunning(QProcess& program, const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired() || program.waitForFinished(20))
            return false;
    }
    return true;
}

// The folders of modules that programs with `temporary` for their temporary
// folder have made: one is there once a program watches its files, its stop
// signals taken.
inline std::vector<std::string> ModuleFolders(const std::filesystem::path& temporary)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(temporary))
        if (entry.path().filename().string().starts_with("piaskownica-modules-"))
            names.push_back(entry.path().filename().string());
    return names;
}
