// The marked member list of a group: what its queries found, compared with
// its present members and its always-include and exclude lists, and the
// walk that applies the marks to the directory.
#pragma once

#include <functional>
#include <string>

#include "engine/EngineState.h"
#include "platform/base/StringList.h"

/// The mark of one entry of the marked list, kept in the entry's number slot.
enum MemberMarker : int {
  mmKeep = 0,      // no change
  mmRemove = 1,    // Sync mode: a present member the queries did not find
  mmAdd = 2,       // found and not a present member
  mmExcluded = 3,  // on the exclude list and in the list: removed
  mmIncluded = 4,  // on the always-include list and in the list: added, members too
};

/// The marked list: a copy of found (every entry mmAdd); then each present
/// member becomes mmKeep when listed, else is appended with mmKeep (addMode)
/// or mmRemove (Sync); then each always-include becomes mmIncluded when
/// listed, else is appended with mmKeep; then each exclude becomes
/// mmExcluded when listed. Sorted without regard to case; names equal
/// without regard to case are one entry (the first spelling stays).
/// includes and excludes may be null (the list is not applied).
StringList ReconcileMembers(const StringList& found, const StringList& members, bool addMode,
                            const StringList* includes, const StringList* excludes);

/// The caller's step after each applied entry (progress bar, report line).
using MemberStep = std::function<void(const std::string& entry, MemberMarker marker)>;

/// Applies the markers in list order: mmRemove and mmExcluded RemoveMember,
/// mmAdd and mmIncluded AddMember (none of it when testRun), then the step,
/// also for mmKeep. A directory error while an entry is applied ends the
/// walk at that entry (no step for it, later entries untouched) and reaches
/// the caller; the changes made before it stay.
void ApplyMemberChanges(const EngineState& state, const StringList& list, const std::string& group,
                        bool testRun, const MemberStep& step);

/// The texts of list, in list order, become all values of attr on group
/// (an empty list removes every value). Numbers in the slots (check marks)
/// are not stored. A write the directory refuses raises the directory error.
void SaveListToAttribute(const EngineState& state, const std::string& group, const StringList& list,
                         const std::string& attr);

/// list := the values of attr on group (compound values joined by ";"),
/// sorted, each with 0 (not ticked) in its number slot. Empty when the group
/// has no such attribute; a directory error reaches the caller with list
/// left as it was.
void LoadListFromAttribute(const EngineState& state, const std::string& group, StringList& list,
                           const std::string& attr);
