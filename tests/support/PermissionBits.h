// Makes a file's permission bits bind the calling thread while alive, also
// when the tests run as root: the capabilities that pass them by (reading,
// writing and searching any file, acting as any file's owner) leave its
// effective set, and come back at the end. A test of an unreadable file or a
// closed folder thus means the same for root as for any other user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionBits {
 public:
  /// Without mayGiveFilesAway the caller may no longer give a file to
  /// another user or group either (CAP_CHOWN), as an ordinary user may not.
  explicit PermissionBits(bool mayGiveFilesAway = true)
      : passing_(mayGiveFilesAway ? kPassing : kPassing | kChown) {
    if (!(saved_ = Get(before_))) return;
    __user_cap_data_struct lowered[2] = {before_[0], before_[1]};
    lowered[0].effective &= ~passing_;
    Set(lowered);
  }
  ~PermissionBits() {
    if (saved_) Set(before_);
  }
  PermissionBits(const PermissionBits&) = delete;
  PermissionBits& operator=(const PermissionBits&) = delete;

  /// True when the bits bind: none of the passing capabilities is in effect.
  bool Bind() const {
    __user_cap_data_struct now[2] = {};
    return Get(now) && (now[0].effective & passing_) == 0;
  }

 private:
  static constexpr unsigned kPassing =
      (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  static constexpr unsigned kChown = 1u << CAP_CHOWN;

  static bool Get(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
  }
  static bool Set(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
  }

  unsigned passing_;
  bool saved_ = false;
  __user_cap_data_struct before_[2] = {};
};
