/*
 * Applies a marked member list to a group's membership, entry by entry with the marker read from
 * each number slot, and stores or loads a list as all values of one attribute on the group.
 */
#include "engine/MemberChanges.h"

#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"

void ApplyMemberChanges(const EngineState& state, const StringList& list, const std::string& group,
                        bool testRun, const MemberStep& step) {
  for (size_t i = 0; i < list.Count(); ++i) {
    const auto marker = static_cast<MemberMarker>(list.Number(i));
    if (!testRun) {
      // A marker outside the five removes and adds nothing, but its entry still gets the step.
      if (marker == mmRemove || marker == mmExcluded) RemoveMember(state.DSContext, list[i], group);
      if (marker == mmAdd || marker == mmIncluded) AddMember(state.DSContext, list[i], group);
    }
    if (step) step(list[i], marker);
  }
}

void SaveListToAttribute(const EngineState& state, const std::string& group, const StringList& list,
                         const std::string& attr) {
  StoreAttrValues(state.DSContext, group, attr, list);
}

void LoadListFromAttribute(const EngineState& state, const std::string& group, StringList& list,
                           const std::string& attr) {
  StringList values = ReadAttrValues(state.DSContext, group, attr, ';');
  values.Sort();
  // Cleared only after the read and sort succeed, so a directory error leaves list as it was.
  list.Clear();
  for (size_t i = 0; i < values.Count(); ++i) list.AddNumber(values[i], 0);
}
