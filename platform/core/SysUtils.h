#pragma once

#include "String.h"

#include <chrono>

// The run-time library's file, folder, date and time helpers.

// The path up to and including its last "/"; empty when it has none.
String ExtractFilePath(const String& path);

// The path after its last "/": the file's own name.
String ExtractFileName(const String& path);

// The full path of `path`, taken from the current directory when relative.
String ExpandFileName(const String& path);

// Makes `folder` the process's current directory; false when that fails.
bool SetCurrentDir(const String& folder);

using TDateTime = std::chrono::system_clock::time_point;

// Where the clock and the regional formats come from. The application holds
// one, which the date and time functions of Forms.h read; it is the system's
// unless a test gives its own as it starts the application.
class DateTimeSource {
public:
    virtual ~DateTimeSource() = default;
    // The present moment.
    virtual TDateTime Now() = 0;
    // In the user's regional formats (the locale's %X and %x), as set by
    // setlocale(LC_ALL, "") at start.
    virtual String TimeToStr(TDateTime time) = 0;
    virtual String DateToStr(TDateTime date) = 0;
    // The time of day on the 24-hour clock in ASCII digits, "hh:nn:ss" (what
    // the run-time library's FormatDateTime("hh:nn:ss", time) gives), whatever
    // the locale: always 8 characters, whose places never move.
    virtual String TimeToStr24(TDateTime time) = 0;
};

// The system's clock and the user's regional formats. It lives as long as
// the program.
DateTimeSource& SystemDateTime();
