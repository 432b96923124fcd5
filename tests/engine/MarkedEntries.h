// The entries of a marked member list as "name:marker" texts, for tests.
#pragma once

#include <string>
#include <vector>

#include "engine/MemberChanges.h"

inline const char* MarkerName(intptr_t m) {
  switch (m) {
    case mmKeep: return "keep";
    case mmRemove: return "remove";
    case mmAdd: return "add";
    case mmExcluded: return "excluded";
    case mmIncluded: return "included";
    default: return "?";
  }
}

inline std::vector<std::string> Marks(const StringList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i] + ":" + MarkerName(list.Number(i)));
  return out;
}
