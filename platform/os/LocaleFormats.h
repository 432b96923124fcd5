// The running system's date and time formats, and the program's date
// separator.
#pragma once

#include <optional>
#include <string>

/// A locale's short date and long time formats as strftime formats. In
/// shortDate the locale's date separator stands as '/', the placeholder that
/// the program's DateSeparator() fills in when a date is formatted.
struct DateTimeFormats {
  std::string shortDate;
  std::string longTime;
  char dateSeparator = '-';  // the locale's own
};

/// The formats of the named locale (as LC_TIME names them); nullopt when the
/// locale is not installed or is C/POSIX, which has no formats for people.
std::optional<DateTimeFormats> LocaleDateTimeFormats(const std::string& locale);

/// The formats of the system's locale as the environment names it (LC_ALL,
/// LC_TIME, LANG), read once at the first call; where the locale gives none,
/// "%Y/%m/%d" and "%H:%M:%S" with the hyphen as separator.
const DateTimeFormats& SystemDateTimeFormats();

/// The character that '/' in a short date stands for; starts as the system's.
char DateSeparator();
void SetDateSeparator(char separator);

/// format with every '/' replaced by DateSeparator().
std::string WithDateSeparator(std::string format);
