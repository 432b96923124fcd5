// The local time zone as the running system has it.
#pragma once

#include <optional>

/// The time-zone bias in force now: UTC minus local time, in minutes, with
/// daylight saving included when it is in force (so UTC+1 in summer time
/// gives -120). Follows the TZ environment variable. Throws
/// std::runtime_error when the system cannot tell the local time.
int TimeZoneBiasMinutes();

/// Makes TimeZoneBiasMinutes return minutes (tests); nullopt goes back to
/// the system's zone.
void SetTimeZoneBiasOverride(std::optional<int> minutes);
