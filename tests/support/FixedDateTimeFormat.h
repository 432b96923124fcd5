// Time stamps in one known form for the life of the object, whatever locale
// the tests run in, then the program's own form back.
#pragma once

#include <string>

#include "directory/ValueText.h"
#include "platform/os/LocaleFormats.h"

class FixedDateTimeFormat {
 public:
  explicit FixedDateTimeFormat(const std::string& format = "%Y/%m/%d %H:%M:%S", char separator = '-')
      : oldFormat_(DateTimeFmt), oldSeparator_(DateSeparator()) {
    DateTimeFmt = format;
    SetDateSeparator(separator);
  }
  ~FixedDateTimeFormat() {
    DateTimeFmt = oldFormat_;
    SetDateSeparator(oldSeparator_);
  }
  FixedDateTimeFormat(const FixedDateTimeFormat&) = delete;
  FixedDateTimeFormat& operator=(const FixedDateTimeFormat&) = delete;

 private:
  std::string oldFormat_;
  char oldSeparator_;
};
