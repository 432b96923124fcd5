// The exports of Corvane.dll. Plain C entry points; no exception leaves them.
//
// Build switches (the tests build reduced copies to check the program's
// binding): CORVANE_VERSION is what version() answers (default 3);
// CORVANE_EXPORT_SET 2 exports everything, 1 only the four routines the
// program calls (version, set_path, get_icons_image, get_nr_icon), 0 only
// version.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/iconlib/CorvaneApi.h"
#include "platform/iconlib/IconSet.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION 3
#endif
#ifndef CORVANE_EXPORT_SET
#define CORVANE_EXPORT_SET 2
#endif

#define CORV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One lock guards the settings map for set_path, set_value and get_value.
[[maybe_unused]] std::mutex settingsMutex;
[[maybe_unused]] std::map<std::string, std::string>& Settings() {
  // Built on first use, so no export depends on static initialisation order.
  static std::map<std::string, std::string> settings;
  return settings;
}

// Needs room for the text plus its NUL, so "abc" needs a size of at least 4. When the buffer is
// too small, nothing is written.
[[maybe_unused]] int32_t CopyOut(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return CORV_ERR_BAD_ARGUMENT;
  if (text.size() + 1 > static_cast<size_t>(size)) return CORV_ERR_TOO_SMALL;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

[[maybe_unused]] bool ValidIndex(int32_t index) {
  // Index is checked to be non-negative before the size_t cast, so -1 cannot wrap to a huge index.
  return index >= 0 && static_cast<size_t>(index) < corvane::Icons().size();
}

}  // namespace

// Exported in every export set, so a caller can always ask for the version before looking for
// other routines.
CORV_EXPORT int32_t version(void) { return CORVANE_VERSION; }

#if CORVANE_EXPORT_SET >= 1

CORV_EXPORT int32_t set_path(const char* folder) {
  if (folder == nullptr) return CORV_ERR_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> lock(settingsMutex);
    // Stored under "path" in the same map get_value reads. An exception such as failed allocation
    // becomes an error code, because nothing may leave an export.
    Settings()["path"] = folder;
    return 0;
  } catch (...) {
    return CORV_ERR_BAD_ARGUMENT;
  }
}

CORV_EXPORT int32_t get_icons_image(CorvStream* stream) {
  if (stream == nullptr || stream->write == nullptr) return CORV_ERR_NO_STREAM;
  try {
    std::vector<corvane::IconCanvas> images;
    // Renders the whole strip in memory and then passes it to write in one call. A non-zero result
    // from write becomes CORV_ERR_WRITE_FAILED.
    for (const corvane::NamedIcon& icon : corvane::Icons()) images.push_back(icon.image);
    std::vector<uint8_t> bmp = corvane::WriteStripBmp(images);
    if (stream->write(stream->owner, bmp.data(), static_cast<uint32_t>(bmp.size())) != 0)
      return CORV_ERR_WRITE_FAILED;
    return 0;
  } catch (...) {
    return CORV_ERR_WRITE_FAILED;
  }
}

CORV_EXPORT int32_t get_nr_icon(const char* name) {
  if (name == nullptr) return CORV_ERR_NO_ICON;
  try {
    // Returns FindIcon's result as it is; any exception becomes CORV_ERR_NO_ICON.
    return corvane::FindIcon(name);
  } catch (...) {
    return CORV_ERR_NO_ICON;
  }
}

#endif
#if CORVANE_EXPORT_SET >= 2

CORV_EXPORT int32_t subversion(void) { return 0; }

CORV_EXPORT int32_t get_icons(void) { return static_cast<int32_t>(corvane::Icons().size()); }

CORV_EXPORT int32_t get_icon_name(int32_t index, char* buffer, int32_t size) {
  // An index outside the icon list fails before the buffer is touched.
  if (!ValidIndex(index)) return CORV_ERR_BAD_ARGUMENT;
  return CopyOut(corvane::Icons()[static_cast<size_t>(index)].name, buffer, size);
}

CORV_EXPORT int32_t set_value(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return CORV_ERR_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> lock(settingsMutex);
    Settings()[key] = value;
    return 0;
  } catch (...) {
    return CORV_ERR_BAD_ARGUMENT;
  }
}

CORV_EXPORT int32_t get_value(const char* key, char* buffer, int32_t size) {
  if (key == nullptr) return CORV_ERR_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> lock(settingsMutex);
    auto it = Settings().find(key);
    // An unknown key copies an empty text and succeeds, so the buffer still needs at least one
    // byte.
    return CopyOut(it == Settings().end() ? std::string() : it->second, buffer, size);
  } catch (...) {
    return CORV_ERR_BAD_ARGUMENT;
  }
}

CORV_EXPORT int32_t get_image(int32_t index, void** data, int32_t* size) {
  if (!ValidIndex(index) || data == nullptr || size == nullptr) return CORV_ERR_BAD_ARGUMENT;
  try {
    // A one-icon strip, which makes a 16x16 BMP.
    std::vector<uint8_t> bmp = corvane::WriteStripBmp({corvane::Icons()[static_cast<size_t>(index)].image});
    // Each call returns a fresh malloc block that the caller owns until it passes the block to
    // free_image. That routine frees it with the same allocator.
    void* copy = std::malloc(bmp.size());
    if (copy == nullptr) return CORV_ERR_BAD_ARGUMENT;
    std::memcpy(copy, bmp.data(), bmp.size());
    *data = copy;
    *size = static_cast<int32_t>(bmp.size());
    return 0;
  } catch (...) {
    return CORV_ERR_BAD_ARGUMENT;
  }
}

CORV_EXPORT int32_t free_image(void* data) {
  // A null pointer is accepted, since std::free ignores it.
  std::free(data);
  return 0;
}

#endif
