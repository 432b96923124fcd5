// A store's content read as the programs read it, for dirclient check and
// rebuild: every value as its attribute's syntax says (as show, export and
// the readers decode it) with the keys searches find it by, the objects its
// names point to, and every object's place in the tree: a parent that is
// there, no loop, and the keys its name, class and subtree are found by.
//
// A page taken as it stands (rebuild --accept-as-is) may hold rows that
// SQLite finds whole and the programs cannot read: a length that runs past
// its value, a syntax that is not the attribute's, a name that no longer
// matches its key. Such rows are damage of the tables, which only an export
// mends.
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
/// any index, and keeps every object's id, parent and a hash of its search
/// key in memory (no query per row; one per row named). Values of
/// attributes the schema does not know are not read by the programs and not
/// here. A table that cannot be read throws its SqlError.
ContentFindings ReadStoreContent(Db& db);

}  // namespace dirclient
