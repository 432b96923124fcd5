// The store format recorded in a tree file (SQLite's user_version, beside
// our application_id), and the refusal of one this build does not know.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace dirclient {

/// The store format this build makes. A store of a later format is
/// refused, for reading too: it may hold what this build would misread or
/// overwrite. Stores of format 1 to 4, and of 5 made before the format was
/// recorded, hold 0 there.
constexpr int kStoreFormat = 5;
constexpr int32_t kStoreApplicationId = 0x54726E6C;

/// Throws SqlError SQLITE_CANTOPEN (-702) for the store at path when the
/// format it records is none that this build knows (0 to kStoreFormat),
/// with or without the application id.
void RefuseUnknownFormat(const std::string& path, int64_t userVersion);

/// The same from the header of the file db has just opened, before SQLite
/// reads any page of it (a page that fails its checksum would otherwise hide
/// the format), through SQLite's own handle: closing one of our own would let
/// go of the locks the process holds on the file. Nothing happens when the
/// file has no SQLite header.
void RefuseUnknownFormatInHeader(sqlite3* db, const std::string& path);

}  // namespace dirclient
