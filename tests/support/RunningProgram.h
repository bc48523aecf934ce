#pragma once

// The real program, run by a test as a process of its own.

#include <QDeadlineTimer>
#include <QProcess>

#include <functional>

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
