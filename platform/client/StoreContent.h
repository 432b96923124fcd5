// A store's content read as the programs read it, for dirclient check and
// rebuild: every value as its attribute's syntax says (as show, export and
// the readers decode it), the objects its names point to, and every
// object's place in the tree (as names are built from the parents).
//
// A page taken as it stands (rebuild --accept-as-is) may hold rows that
// SQLite finds whole and the programs cannot read: a length that runs past
// its value, a syntax that is not the attribute's. Such rows are damage of
// the tables, which only an export mends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/Sql.h"

namespace dirclient {

struct ContentFindings {
  int64_t count = 0;               // rows that do not read
  std::vector<std::string> first;  // the first of them in words, each naming its object
};

/// Reads the tables objects and vals of db once each, row by row without
/// any index, and keeps every object's id and parent in memory (no query
/// per row). Values of attributes the schema does not know are not read by
/// the programs and not here. A table that cannot be read throws its SqlError.
ContentFindings ReadStoreContent(Db& db);

}  // namespace dirclient
