// Ends the whole test program (SIGALRM) when a test has not finished in the
// given time: a test of something that must not block fails instead of
// hanging when it does block.
#pragma once

#include <unistd.h>

class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};
