#include "platform/client/StoreVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "platform/client/LogWrites.h"
#include "platform/client/PageChecks.h"

namespace dirclient {

namespace {

sqlite3_vfs* defaultVfs = nullptr;
sqlite3_vfs storeVfs;

int OpenFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  if (flags & SQLITE_OPEN_MAIN_DB) return OpenDatabaseFile(defaultVfs, name, file, flags, outFlags);
  if (flags & SQLITE_OPEN_WAL) return OpenLogFile(defaultVfs, name, file, flags, outFlags);
  return defaultVfs->xOpen(defaultVfs, name, file, flags, outFlags);
}

}  // namespace

const char* StoreVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before SQLite starts: it would count every allocation under a global
    // lock for statistics no program here asks for (5 to 8% of an import).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    defaultVfs = sqlite3_vfs_find(nullptr);
    if (!defaultVfs) return;
    // The default layer's own functions but for opening a file; they are
    // handed this copy, which carries the default layer's data.
    storeVfs = *defaultVfs;
    storeVfs.szOsFile = std::max(DatabaseFileSize(defaultVfs), LogFileSize(defaultVfs));
    storeVfs.zName = "tarnel-store";
    storeVfs.pNext = nullptr;
    storeVfs.xOpen = OpenFile;
    if (sqlite3_vfs_register(&storeVfs, 0) != SQLITE_OK) defaultVfs = nullptr;
  });
  return defaultVfs ? storeVfs.zName : nullptr;
}

}  // namespace dirclient
