// The marked member list of one group, as both programs ask for it: the
// group's queries run, its members and its always-include and exclude lists
// read, and the three reconciled.
#pragma once

#include <optional>
#include <string>

#include "engine/EngineState.h"
#include "engine/FrontEnd.h"
#include "engine/QueryRun.h"
#include "platform/base/StringList.h"

/// Where one of the two lists is read: the values of Attr on Object.
struct ListSource {
  std::string Object;
  std::string Attr;
};

/// What the caller's run of one group takes.
struct GroupMarking {
  std::string Group;  // the group's dotted name; its "Member" values are the present members
  QueryRunOptions Run;
  bool AddMode = false;
  std::optional<ListSource> Includes;  // none: the always-include list is not applied
  std::optional<ListSource> Excludes;  // none: the exclude list is not applied
};

/// RunQueries over state.Queries; when it gives no list (it has reported
/// why), nullopt and nothing is read. Otherwise fe.QueriesFound(), then the
/// group's "Member" values, the always-include and then the exclude values
/// (each read with ";" joining compound values), and ReconcileMembers of
/// them. A directory error while a list is read reaches the caller.
std::optional<StringList> MarkGroupMembers(EngineState& state, FrontEnd& fe, const GroupMarking& marking);
