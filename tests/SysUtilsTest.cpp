/*
 * Checks that TimeToStr24 gives a moment as local hh:mm:ss, building each moment from local clock
 * fields so the expected text holds in any time zone.
 */
#include <SysUtils.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// The moment the local clock shows h:m:s on a day without a clock change.
TDateTime LocalMoment(int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = 2024 - 1900;
    // Months count from 0, so 2 is March.
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Negative lets mktime find out whether summer time applies; 0 would claim standard time.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

} // namespace

TEST(SysUtils, TimeToStr24IsTheLocalClockInTwoDigitsEach)
{
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // 9:05:07 needs its zeros padded; 0 and 14 hours would differ on a 12-hour clock.
    for (const Case& c : {Case{0, 0, 0, "00:00:00"}, Case{9, 5, 7, "09:05:07"}, Case{12, 0, 1, "12:00:01"},
                          Case{14, 5, 9, "14:05:09"}, Case{23, 59, 59, "23:59:59"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SystemDateTime().TimeToStr24(LocalMoment(c.hour, c.minute, c.second)).str(), c.text);
    }
}
