// A store's file as it stands, for dirclient check and rebuild: which pages
// fail their checksums, in which tables and indexes, and what SQLite's own
// full check finds with the checksums aside. From that, what mends it.
//
// The three kinds of trouble need different ways back. Damage to indexes
// alone is mended by a rebuild, which makes every index anew from the tables.
// Pages that fail their checksums while SQLite finds the file whole were most
// likely written by another program (an earlier build, the sqlite3 shell);
// they look the same as damage that happens to look whole, so only the
// administrator can decide to take them as they stand. Damaged tables are
// lost to the store: an export is the way back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/client/Sql.h"
#include "platform/client/StoreContent.h"

namespace dirclient {

/// What mends a store, by what its survey found.
enum class Mending {
  kNothing,     // whole
  kRebuild,     // only indexes (or pages of none) are damaged
  kAcceptAsIs,  // pages fail their checksums, SQLite's full check finds the file whole
  kRestore,     // a table is damaged, or its rows do not read
};

/// The name under which the survey counts pages that belong to no table or
/// index (free pages, pages no b-tree reaches).
inline constexpr const char* kNoBtree = "";

struct StoreSurvey {
  int64_t pages = 0;      // pages of the file
  bool summed = false;    // its pages end in checksums (format 5)
  int64_t failing = 0;    // pages that fail them
  std::map<std::string, int64_t> failingIn;  // by table or index (kNoBtree: of none)
  std::set<std::string> indexes;             // the names above that are indexes
  std::vector<std::string> findings;         // SQLite's full check, empty when it says "ok"
  std::set<std::string> foundIn;             // tables and indexes the findings are about
  ContentFindings content;                   // rows the programs cannot read (StoreContent.h)
  Mending mending = Mending::kNothing;
};

/// Surveys db's file without a change to it: every page of the file is read
/// as it is on disk and checked against its checksum, each mapped to its
/// table or index (SQLite's dbstat), and SQLite's full check runs with the
/// page checks of db set aside for the while; then the content as the
/// programs read it (ReadStoreContent), which is damage of the tables.
StoreSurvey SurveyStore(Db& db);

}  // namespace dirclient
