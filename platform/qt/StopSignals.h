#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, SIGINT (Ctrl+C in the terminal) and SIGTERM do not end the
// process where it stands: each calls `stop` from the event loop instead, as
// an event of its own, so that the program ends through its usual steps.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> stop);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> stop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
