/*
 * Turns a store made by this build into one of an earlier format, for the upgrade tests. First the
 * client library's own classes change the layout: format 3 and below store every object's class
 * chain as rows and drop the chain column, and format 2 and below also get the older value
 * indexes. Then plain SQLite copies every table and index row by row into a new file, which
 * replaces the store and its log files.
 */
#include "tests/support/StoreFormats.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/client/Sql.h"
#include "platform/client/Store.h"

namespace fs = std::filesystem;

namespace {

// The value indexes before they held the value's object, object names in
// vals_norm too; format 2 has the key index beside them.
const char* const kIndexesWithoutObject =
    "DROP INDEX vals_norm; DROP INDEX vals_ref; DROP INDEX vals_num;"
    "CREATE INDEX vals_norm ON vals(attr, norm); CREATE INDEX vals_ref ON vals(attr, ref);"
    "CREATE INDEX vals_num ON vals(attr, num);";

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  // The SQL itself goes into the failure message, so a failing statement of a long batch can be
  // told apart.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << sql;
  sqlite3_free(error);
}

// The same tables and indexes, row by row, through SQLite's own file layer:
// pages without reserved bytes.
void CopyWithoutPageChecks(const std::string& from, const std::string& to) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(to.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  Exec(db, "PRAGMA journal_mode=WAL");
  // %Q writes the path as a quoted SQL string literal, so a path containing quotes still attaches.
  char* attach = sqlite3_mprintf("ATTACH %Q AS old", from.c_str());
  Exec(db, attach);
  sqlite3_free(attach);
  std::vector<std::string> tables;
  std::string tableSql;
  std::string indexSql;
  sqlite3_stmt* st = nullptr;
  // ORDER BY rowid keeps the creation order of the schema. The filter leaves out SQLite's own
  // sqlite_ objects and automatic indexes, which have no sql; SQLite makes those again on its own.
  sqlite3_prepare_v2(db,
                     "SELECT type, name, sql FROM old.sqlite_master WHERE sql IS NOT NULL AND "
                     "substr(name, 1, 7) <> 'sqlite_' ORDER BY rowid",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const bool table = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "table";
    if (table) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    (table ? tableSql : indexSql) +=
        reinterpret_cast<const char*>(sqlite3_column_text(st, 2)) + std::string(";");
  }
  sqlite3_finalize(st);
  // Tables first, then the rows, then the indexes, which are built over the copied rows in one
  // pass each.
  Exec(db, tableSql);
  for (const std::string& t : tables) Exec(db, "INSERT INTO main." + t + " SELECT * FROM old." + t);
  Exec(db, indexSql);
  Exec(db, "DETACH old");
  sqlite3_close(db);
}

}  // namespace

void StoreEveryClassAsARow(const std::string& path) {
  {
    dirclient::TreeStore store(path, "CORP", false);
    dirclient::Transaction t(store.Database());
    std::vector<int64_t> ids;
    dirclient::Stmt all(store.Database(), "SELECT id FROM objects");
    while (all.Step()) ids.push_back(all.Int(0));
    for (int64_t id : ids) store.StoreChainOf(id);
    t.Commit();
  }
  dirclient::Db(path, false).Exec("ALTER TABLE objects DROP COLUMN chain_stored");
}

void MakeEarlierFormat(const std::string& path, int format) {
  if (format <= 3) StoreEveryClassAsARow(path);
  // Format 2 and below get the value indexes without the object column; only format 2 also gets
  // vals_key.
  if (format <= 2) {
    dirclient::Db db(path, false);
    db.Exec(kIndexesWithoutObject);
    if (format == 2) db.Exec("CREATE INDEX vals_key ON vals(obj, attr, norm)");
  }
  const std::string copy = path + ".earlier";
  // Removes a copy left by an earlier run, so the new copy starts from an empty file.
  fs::remove(copy);
  CopyWithoutPageChecks(path, copy);
  // The store's own log files go too, so none of them is replayed over the renamed copy.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  fs::rename(copy, path);
}
