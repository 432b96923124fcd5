// Small owners of client-library resources, so that a buffer, an iteration
// or a filter is released on every way out of a routine, errors included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "directory/NWBase.h"
#include "platform/client/DirClient.h"

/// A client buffer of a fixed size, allocated through NWCheck (throws
/// DirError when the allocation fails) and freed when the guard goes.
class DirBufGuard {
 public:
  explicit DirBufGuard(size_t size) { NWCheck(DirBufAlloc(size, &buf_)); }
  DirBufGuard(const DirBufGuard&) = delete;
  DirBufGuard& operator=(const DirBufGuard&) = delete;
  ~DirBufGuard() {
    if (buf_ != nullptr) DirBufFree(buf_);
  }

  PDirBuf Get() const { return buf_; }
  /// Frees the buffer now and returns the library's result, for the callers
  /// that must check it; the destructor then does nothing.
  int32_t Free() {
    PDirBuf buf = buf_;
    buf_ = nullptr;
    return buf == nullptr ? 0 : DirBufFree(buf);
  }

 private:
  PDirBuf buf_ = nullptr;
};

/// An iteration handle (-1 before the first call). When the guard goes while
/// the library still holds the iteration open, it is closed with the
/// iteration's operation code; the result of closing is not looked at.
class IterationGuard {
 public:
  IterationGuard(TDirContext ctx, uint32_t operation) : ctx_(ctx), operation_(operation) {}
  IterationGuard(const IterationGuard&) = delete;
  IterationGuard& operator=(const IterationGuard&) = delete;
  ~IterationGuard() { Close(); }

  TIterHandle* Handle() { return &handle_; }
  bool Open() const { return handle_ != -1; }
  /// The operation code used when closing (a listing's code depends on the call).
  void SetOperation(uint32_t operation) { operation_ = operation; }
  void Close() {
    if (handle_ == -1) return;
    DirCloseIteration(ctx_, handle_, operation_);
    handle_ = -1;
  }

 private:
  TDirContext ctx_;
  uint32_t operation_;
  TIterHandle handle_ = -1;
};

/// A filter expression being built; freed with DirFilterFree unless it was
/// handed on (Release), e.g. to a search that consumes it.
class DirFilterGuard {
 public:
  DirFilterGuard() { NWCheck(DirFilterCreate(&filter_)); }
  /// Takes over a filter made elsewhere.
  explicit DirFilterGuard(PDirFilter adopted) : filter_(adopted) {}
  DirFilterGuard(const DirFilterGuard&) = delete;
  DirFilterGuard& operator=(const DirFilterGuard&) = delete;
  ~DirFilterGuard() {
    if (filter_ != nullptr) DirFilterFree(filter_);
  }

  PDirFilter Get() const { return filter_; }
  PDirFilter Release() {
    PDirFilter f = filter_;
    filter_ = nullptr;
    return f;
  }

 private:
  PDirFilter filter_ = nullptr;
};

/// Copies name into a NUL-terminated buffer of N bytes; a name of N bytes or
/// more is refused with DirError(kErrNameTooLong), never cut or overrun.
template <size_t N>
struct NameBuffer {
  char text[N] = {};
  NameBuffer() = default;
  explicit NameBuffer(const std::string& name) { Assign(name); }
  void Assign(const std::string& name) {
    if (name.size() >= N) throw DirError(kErrNameTooLong);
    name.copy(text, name.size());
    text[name.size()] = '\0';
  }
  /// The text up to the first NUL (the whole buffer when it holds none).
  std::string Str() const { return std::string(text, strnlen(text, N)); }
  static constexpr bool Fits(const std::string& name) { return name.size() < N; }
};
