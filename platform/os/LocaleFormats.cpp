/*
 * Derives human date and time formats from the locale that the environment names, using
 * nl_langinfo_l on a handle from newlocale, and rewrites the date format so that its separator
 * becomes the '/' placeholder. SystemDateTimeFormats computes this once in a function-local
 * static. CurrentDateSeparator keeps a second static, seeded from it, that SetDateSeparator
 * overwrites and that WithDateSeparator reads to fill the placeholder.
 */
#include "platform/os/LocaleFormats.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>
#include <cstdlib>

namespace {

const char* const kFallbackDate = "%Y/%m/%d";
const char* const kFallbackTime = "%H:%M:%S";

/// One locale handle for the life of the object.
class LocaleHandle {
 public:
  // Only the time category is loaded; an unknown name leaves loc_ null, which callers test through
  // get().
  explicit LocaleHandle(const std::string& name) : loc_(newlocale(LC_TIME_MASK, name.c_str(), nullptr)) {}
  ~LocaleHandle() {
    if (loc_) freelocale(loc_);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;
  locale_t get() const { return loc_; }

 private:
  locale_t loc_;
};

bool IsCLocale(const std::string& name) {
  // rfind at position 0 is a prefix test, so "C.UTF-8" counts as C.
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

/// Length of the conversion at format[i] ('%', flags, width, E/O, the letter).
size_t ConversionLength(const std::string& format, size_t i) {
  size_t j = i + 1;
  while (j < format.size() && std::strchr("_-0^#EO123456789", format[j]) != nullptr) ++j;
  // For "%-d" the flag is skipped and the length is 3; a format that ends on "%" or on flags gives
  // what remains, with no letter.
  return j < format.size() ? j - i + 1 : j - i;
}

/// The date separator is the first punctuation written between the parts of
/// the date; every such literal becomes the '/' placeholder.
DateTimeFormats ShortDateWithPlaceholder(const std::string& dateFormat, const std::string& timeFormat) {
  DateTimeFormats formats{std::string(), timeFormat, '-'};
  char separator = 0;
  for (size_t i = 0; i < dateFormat.size();) {
    if (dateFormat[i] == '%') {
      const size_t n = ConversionLength(dateFormat, i);
      formats.shortDate.append(dateFormat, i, n);
      i += n;
      continue;
    }
    const char c = dateFormat[i++];
    // Conversions are copied whole above, so '%' is never taken; "%d.%m.%Y" gives "%d/%m/%Y" with
    // '.' as the separator.
    if (separator == 0 && std::ispunct(static_cast<unsigned char>(c))) separator = c;
    formats.shortDate += (separator != 0 && c == separator) ? '/' : c;
  }
  if (separator != 0) formats.dateSeparator = separator;
  return formats;
}

std::string EnvironmentTimeLocale() {
  // LC_ALL overrides LC_TIME, which overrides LANG; an empty value is skipped.
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

char& CurrentDateSeparator() {
  // Seeded on first use; SetDateSeparator writes through the returned reference.
  static char separator = SystemDateTimeFormats().dateSeparator;
  return separator;
}

}  // namespace

std::optional<DateTimeFormats> LocaleDateTimeFormats(const std::string& locale) {
  if (IsCLocale(locale)) return std::nullopt;
  const LocaleHandle handle(locale);
  // A locale that is not installed gives a null handle, so the caller falls back.
  if (handle.get() == nullptr) return std::nullopt;
  const std::string date = nl_langinfo_l(D_FMT, handle.get());
  const std::string time = nl_langinfo_l(T_FMT, handle.get());
  if (date.empty() || time.empty()) return std::nullopt;
  return ShortDateWithPlaceholder(date, time);
}

const DateTimeFormats& SystemDateTimeFormats() {
  static const DateTimeFormats formats =
      LocaleDateTimeFormats(EnvironmentTimeLocale()).value_or(DateTimeFormats{kFallbackDate, kFallbackTime, '-'});
  return formats;
}

char DateSeparator() { return CurrentDateSeparator(); }

void SetDateSeparator(char separator) { CurrentDateSeparator() = separator; }

std::string WithDateSeparator(std::string format) {
  for (char& c : format)
    if (c == '/') c = DateSeparator();
  return format;
}
