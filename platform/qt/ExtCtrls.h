#pragma once

#include "Controls.h"
#include "Description.h"

#include <memory>

class QTimer;

// Raises OnTimer every Interval() milliseconds while it is enabled.
class TTimer : public TComponent {
public:
    TTimer(TComponent* Owner, const TComponentDescription& description);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    // True on a stopped timer starts it, the first event coming Interval()
    // milliseconds later; true on a running timer changes nothing. False
    // stops it: no further event comes.
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    // The milliseconds between events from now on: a running timer starts
    // again, its next event `interval` milliseconds later.
    void SetInterval(int interval);

    TNotifyEvent OnTimer;

private:
    std::unique_ptr<QTimer> timer_;
    int interval_;
    bool enabled_ = false;
};
