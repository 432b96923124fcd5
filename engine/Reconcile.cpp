#include "engine/MemberChanges.h"

#include <string>
#include <unordered_set>

// ReconcileMembers needs no directory: it lives apart from the walk that
// applies its marks.

namespace {

/// Marks each name of names once: a name repeated in names (in any case)
/// must not find the entry its own first occurrence appended and take the
/// "listed" mark (a never-found include would turn into mmIncluded).
void MarkAll(StringList& list, const StringList& names, MemberMarker ifListed, MemberMarker ifNew, bool append) {
  std::unordered_set<std::string> seen;
  seen.reserve(names.Count());
  for (size_t i = 0; i < names.Count(); ++i) {
    if (!seen.insert(LowerAscii(names[i])).second) continue;
    // Unsorted while it grows: look-ups go through the list's index, and one
    // sort at the end keeps the whole reconciliation O(n log n).
    const long at = list.IndexOf(names[i]);
    if (at >= 0) {
      list.SetNumber(static_cast<size_t>(at), ifListed);
    } else if (append) {
      list.AddNumber(names[i], ifNew);
    }
  }
}

}  // namespace

StringList ReconcileMembers(const StringList& found, const StringList& members, bool addMode,
                            const StringList* includes, const StringList* excludes) {
  StringList marked;
  MarkAll(marked, found, mmAdd, mmAdd, true);
  MarkAll(marked, members, mmKeep, addMode ? mmKeep : mmRemove, true);
  if (includes != nullptr) MarkAll(marked, *includes, mmIncluded, mmKeep, true);
  if (excludes != nullptr) MarkAll(marked, *excludes, mmExcluded, mmKeep, false);
  marked.Sort();
  return marked;
}
