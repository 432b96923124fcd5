#include "engine/MemberChanges.h"

#include <string>

// ReconcileMembers needs no directory: it lives apart from the walk that
// applies its marks.

namespace {

/// Marks each name of names once: a name repeated in names (in any case)
/// must not find the entry its own first occurrence appended and take the
/// "listed" mark (a never-found include would turn into mmIncluded). An
/// entry at or after the list's length on entry was appended by this pass;
/// a repeat that finds an entry from before only sets the same mark again.
void MarkAll(StringList& list, const StringList& names, MemberMarker ifListed, MemberMarker ifNew, bool append) {
  const size_t before = list.Count();
  for (size_t i = 0; i < names.Count(); ++i) {
    // Unsorted while it grows: look-ups go through the list's index, and one
    // sort at the end keeps the whole reconciliation O(n log n).
    const long at = list.IndexOf(names[i]);
    if (at >= 0) {
      if (static_cast<size_t>(at) < before) list.SetNumber(static_cast<size_t>(at), ifListed);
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
