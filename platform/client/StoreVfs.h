// The file system layer of the stores' SQLite files, over the system's
// default one: a main database file gets a checksum in every page
// (PageChecks.h), a write-ahead log its writes gathered per commit and its
// pages checked (LogWrites.h). Every other file (temporary ones, a rollback
// journal) is the default layer's own.
#pragma once

namespace dirclient {

/// Name of the layer for sqlite3_open_v2, registered on first use; nullptr
/// when SQLite has no default layer to stand on.
const char* StoreVfs();

}  // namespace dirclient
