#pragma once

#include <SysUtils.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

// The clock and its texts as a test sets them, given to the application as
// the window starts: reading i shows times[i] on the 24-hour clock (the last
// one once they run out); the regional texts are a locale's, and every
// conversion is logged.
class ScriptedClock : public DateTimeSource {
public:
    // For a test that calls Show before the window reads the clock.
    ScriptedClock() = default;
    ScriptedClock(std::vector<String> times, String date, String regionalTime = "14:05:09")
    {
        Show(std::move(times), std::move(date), std::move(regionalTime));
    }

    // The readings from now on count from the first of `times` again, and
    // the log starts empty.
    void Show(std::vector<String> times, String date, String regionalTime = "14:05:09")
    {
        times_ = std::move(times);
        date_ = std::move(date);
        regionalTime_ = std::move(regionalTime);
        readings_ = 0;
        log.clear();
    }

    TDateTime Now() override { return TDateTime(std::chrono::seconds(readings_++)); }
    String TimeToStr24(TDateTime time) override
    {
        log += "clock ";
        const auto reading = static_cast<std::size_t>(time.time_since_epoch() / std::chrono::seconds(1));
        return times_[std::min(reading, times_.size() - 1)];
    }
    String TimeToStr(TDateTime) override
    {
        log += "regional-time ";
        return regionalTime_;
    }
    String DateToStr(TDateTime) override
    {
        log += "date ";
        return date_;
    }

    std::string log;

private:
    std::vector<String> times_;
    String date_;
    String regionalTime_;
    int readings_ = 0;
};
