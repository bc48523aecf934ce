/*
 * Turns moments into local-time text, by way of one shared conversion to calendar fields, and
 * handles paths, splitting them purely as text without asking the file system.
 */
#include "SysUtils.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::tm LocalTime(TDateTime moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // Fills the caller's own struct, where localtime would share one static buffer between
    // threads.
    localtime_r(&seconds, &local);
    return local;
}

String FormatLocalTime(TDateTime moment, const char* format)
{
    const std::tm local = LocalTime(moment);
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    // strftime returns 0 when the result does not fit, leaving the buffer unspecified; going by
    // the length then gives an empty text.
    return String(std::string(text, length));
}

// printf's %d writes ASCII digits in every locale, unlike the locale's own
// time format.
String FormatClockTime(TDateTime moment)
{
    const std::tm local = LocalTime(moment);
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return String(std::string(text, static_cast<std::size_t>(length)));
}

class SystemClock final : public DateTimeSource {
public:
    TDateTime Now() override { return std::chrono::system_clock::now(); }
    String TimeToStr(TDateTime time) override { return FormatLocalTime(time, "%X"); }
    String DateToStr(TDateTime date) override { return FormatLocalTime(date, "%x"); }
    String TimeToStr24(TDateTime time) override { return FormatClockTime(time); }
};

} // namespace

DateTimeSource& SystemDateTime()
{
    static SystemClock clock;
    return clock;
}

String ExtractFilePath(const String& path)
{
    const std::size_t slash = path.str().rfind('/');
    return slash == std::string::npos ? String() : String(path.str().substr(0, slash + 1));
}

String ExtractFileName(const String& path)
{
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept; "a/"
    // gives an empty name.
    return String(path.str().substr(path.str().rfind('/') + 1));
}

String ExpandFileName(const String& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path.str(), error);
    // Folds "." and ".." by text alone, without following links: "/a/x/../b" becomes "/a/b" even
    // where x is a link.
    return error ? path : String(full.lexically_normal().string());
}

bool SetCurrentDir(const String& folder)
{
    return ::chdir(folder.c_str()) == 0;
}
