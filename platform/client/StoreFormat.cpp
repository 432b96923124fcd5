/*
 * Checks the store format a tree file records (SQLite's user_version) and throws SqlError when it
 * is not 0 to kStoreFormat. RefuseUnknownFormatInHeader reads the 100-byte header through SQLite's
 * own file handle and passes the four bytes at offset 60 to RefuseUnknownFormat.
 */
#include "platform/client/StoreFormat.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/client/Sql.h"

namespace dirclient {

namespace {

constexpr int kHeaderSize = 100;
constexpr int kUserVersionAt = 60;  // big-endian, as every number of the header

int64_t Signed4(const unsigned char* b) {
  const uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  // The cast makes a value with its top bit set negative: bytes FF FF FF FF give -1, which
  // RefuseUnknownFormat refuses.
  return static_cast<int32_t>(v);
}

}  // namespace

void RefuseUnknownFormat(const std::string& path, int64_t userVersion) {
  if (userVersion >= 0 && userVersion <= kStoreFormat) return;
  throw SqlError(SQLITE_CANTOPEN, path,
                 "it is a store of format " + std::to_string(userVersion) + ", and this program knows formats 1 to " +
                     std::to_string(kStoreFormat) + " (a later build made it)");
}

void RefuseUnknownFormatInHeader(sqlite3* db, const std::string& path) {
  sqlite3_file* file = nullptr;
  // Without SQLite's file handle, nothing is checked here.
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return;
  unsigned char header[kHeaderSize];
  // The 16 bytes compared include the literal's terminating NUL, as the header's magic string
  // holds it.
  if (file->pMethods->xRead(file, header, kHeaderSize, 0) == SQLITE_OK &&
      std::memcmp(header, "SQLite format 3", 16) == 0)
    RefuseUnknownFormat(path, Signed4(header + kUserVersionAt));
}

}  // namespace dirclient
