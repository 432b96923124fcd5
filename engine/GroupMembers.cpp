#include "engine/GroupMembers.h"

#include "directory/NWObjects.h"
#include "engine/MemberChanges.h"

namespace {

std::optional<StringList> ReadList(const EngineState& state, const std::optional<ListSource>& source) {
  if (!source) return std::nullopt;
  return ReadAttrValues(state.DSContext, source->Object, source->Attr, ';');
}

const StringList* OrNull(const std::optional<StringList>& list) { return list ? &*list : nullptr; }

}  // namespace

std::optional<StringList> MarkGroupMembers(EngineState& state, FrontEnd& fe, const GroupMarking& marking) {
  std::optional<StringList> found = RunQueries(state, fe, marking.Run);
  if (!found) return std::nullopt;
  fe.QueriesFound();
  // The members go in as read: the marked list is sorted at its end, and the
  // sort keeps the order of equal names, so sorting them first changes nothing.
  const StringList members = ReadAttrValues(state.DSContext, marking.Group, "Member", ';');
  const std::optional<StringList> includes = ReadList(state, marking.Includes);
  const std::optional<StringList> excludes = ReadList(state, marking.Excludes);
  return ReconcileMembers(*found, members, marking.AddMode, OrNull(includes), OrNull(excludes));
}
