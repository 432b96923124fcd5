// The exports of the icon library Corvane.dll, as the program binds them by
// name at run time. Plain C so that any build of the program can call any
// build of the library.
//
// Every routine returns a 32-bit integer. Icon names are compared without
// regard to the case of A to Z.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// A byte stream owned by the caller: the library hands every chunk of its
/// output to write(owner, data, size), which returns 0 when it took the bytes.
typedef struct CorvStream {
  void* owner;
  int32_t (*write)(void* owner, const void* data, uint32_t size);
} CorvStream;

/// Result codes of the library besides 0 (success) and the icon indexes.
enum {
  CORV_ERR_NO_STREAM = -1,     /* get_icons_image: no stream or no write routine */
  CORV_ERR_WRITE_FAILED = -2,  /* get_icons_image: the stream refused bytes */
  CORV_ERR_NO_ICON = -1,       /* get_nr_icon: no icon of that name */
  CORV_ERR_BAD_ARGUMENT = -3,  /* a null or out-of-range argument */
  CORV_ERR_TOO_SMALL = -4      /* an out-buffer too small for the text */
};

/// The interface version: 3 offers every routine below.
typedef int32_t (*corv_version_fn)(void);
typedef int32_t (*corv_subversion_fn)(void);
/// Tells the library the folder it was loaded from (with its final "/").
typedef int32_t (*corv_set_path_fn)(const char* folder);
/// Writes all icons as one BMP file (16x16 each, one row, icon 0 leftmost).
typedef int32_t (*corv_get_icons_image_fn)(CorvStream* stream);
/// The number of icons in the strip.
typedef int32_t (*corv_get_icons_fn)(void);
/// The name of icon index into buffer (size bytes with the NUL).
typedef int32_t (*corv_get_icon_name_fn)(int32_t index, char* buffer, int32_t size);
/// The 0-based index of the icon called name; CORV_ERR_NO_ICON when none.
typedef int32_t (*corv_get_nr_icon_fn)(const char* name);
/// A setting of the library ("path" holds the folder given to set_path).
typedef int32_t (*corv_set_value_fn)(const char* key, const char* value);
typedef int32_t (*corv_get_value_fn)(const char* key, char* buffer, int32_t size);
/// One icon as a BMP file in memory owned by the library until free_image.
typedef int32_t (*corv_get_image_fn)(int32_t index, void** data, int32_t* size);
typedef int32_t (*corv_free_image_fn)(void* data);

#ifdef __cplusplus
}
#endif
