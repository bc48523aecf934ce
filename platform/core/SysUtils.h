#pragma once

#include "String.h"

#include <chrono>

// The run-time library's file, folder, date and time helpers.

// The path up to and including its last "/"; empty when it has none.
String ExtractFilePath(const String& path);

// The full path of `path`, taken from the current directory when relative.
String ExpandFileName(const String& path);

// Makes `folder` the process's current directory; false when that fails.
bool SetCurrentDir(const String& folder);

using TDateTime = std::chrono::system_clock::time_point;

// The current time of day and the current date. Both are the present moment;
// TimeToStr and DateToStr take the part they show.
TDateTime Time();
TDateTime Date();

// In the user's regional formats (the locale's %X and %x), as set by
// setlocale(LC_ALL, "") at start.
String TimeToStr(TDateTime time);
String DateToStr(TDateTime date);

// The time of day on the 24-hour clock in ASCII digits, "hh:nn:ss" (what the
// run-time library's FormatDateTime("hh:nn:ss", time) gives), whatever the
// locale: always 8 characters, whose places never move.
String TimeToStr24(TDateTime time);

// Where the clock and the regional formats come from. Tests install their own
// with SetDateTimeSource; nullptr brings back the system's.
class DateTimeSource {
public:
    virtual ~DateTimeSource() = default;
    virtual TDateTime Now() = 0;
    virtual String TimeToStr(TDateTime time) = 0;
    virtual String DateToStr(TDateTime date) = 0;
    virtual String TimeToStr24(TDateTime time) = 0;
};

void SetDateTimeSource(DateTimeSource* source);
