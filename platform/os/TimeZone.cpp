#include "platform/os/TimeZone.h"

#include <ctime>
#include <stdexcept>

namespace {
std::optional<int> biasOverride;
}  // namespace

int TimeZoneBiasMinutes() {
  if (biasOverride) return *biasOverride;
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) throw std::runtime_error("cannot read the local time zone");
  // tm_gmtoff is local time minus UTC in seconds, daylight saving included.
  return static_cast<int>(-local.tm_gmtoff / 60);
}

void SetTimeZoneBiasOverride(std::optional<int> minutes) { biasOverride = minutes; }
