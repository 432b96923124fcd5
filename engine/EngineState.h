// The program-wide values of one program run. Each program makes one and
// hands it to the engine; tests make as many as they like.
#pragma once

#include <memory>
#include <string>

#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

class AttrMapIndex;  // engine/AttributeMap.h

// Option bits stored with a group's queries.
constexpr int qfAddMode = 1;
constexpr int qfExcludes = 2;
constexpr int qfIncludes = 4;
constexpr int qfXChain = 8;

/// The top of the search tree that stands for the whole tree.
inline constexpr const char* kWholeTree = "[ROOT]";

struct EngineState {
  TDirContext DSContext = 0;
  std::string TreeName;
  std::string ProgramDir;  // folder of the running program, with its final separator
  std::string DataDir;     // data folder, with its final separator

  // Settings of the current tree.
  std::string SearchRoot = kWholeTree;
  std::string ExcludeAttr = "See Also";
  std::string IncludeAttr = "Owner";
  std::string QueryAttr = "L";     // tarnelc; Tarnel selects from QueryAttrList
  StringList QueryAttrList;        // Tarnel: attributes offered for storing queries
  long QueryAttrIndex = -1;        // Tarnel: the selected entry, -1 for none

  // The current group's queries and options.
  StringList Queries;
  int QueryFlags = 0;
  bool AddMode = false;       // tarnelc's view of the option bits
  bool UseExcludes = false;
  bool UseIncludes = false;
  std::string MemberClass = "user";  // Tarnel: "user" or "workstation"

  /// Absent until first loaded; empty after a load that found no mappings.dat.
  std::unique_ptr<StringList> AttrMap;
  /// First-match index over AttrMap, rebuilt by LoadAttributeMap (use MapAttrName).
  std::shared_ptr<const AttrMapIndex> AttrMapIdx;
};
