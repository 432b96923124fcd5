// The attribute-name map: filter attribute names (short, any case, no
// blanks) to directory attribute names.
//
// state.AttrMap holds lines "filter name=directory name": the lines of
// DataDir + "mappings.dat" first, taken unchanged, then one line per schema
// attribute, LdapAttrName(A) + "=" + A, in the schema's order. A name is
// found in the first line whose text before its first "=" equals it without
// regard to case (A to Z only); lines without "=" never match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/EngineState.h"
#include "platform/base/StringList.h"

/// The filter name of a directory attribute name: A to Z in small letters
/// (no other character changes), every blank and colon removed.
std::string LdapAttrName(std::string_view name);

/// The look-up rule over a map's lines, by a scan: the directory name of the
/// first matching line, nullopt when none matches.
std::optional<std::string> FindInAttrMap(const StringList& map, std::string_view filterName);

/// The same look-up by hash for a map of many lines (first match kept).
class AttrMapIndex {
 public:
  explicit AttrMapIndex(const StringList& map);
  std::optional<std::string> Find(std::string_view filterName) const;
  /// True while map is the list indexed and has not changed its length.
  bool Covers(const StringList& map) const { return &map == map_ && map.Count() == count_; }

 private:
  const StringList* map_;
  size_t count_;
  std::unordered_map<std::string, std::string> first_;  // folded filter name -> directory name
};

/// Fills map with fileLines, then one generated line per entry of defs.
void FillAttributeMap(StringList& map, const std::vector<std::string>& fileLines, const StringList& defs);

/// The directory attribute name for filterName, nullopt when the map holds
/// none or is absent (not loaded yet, or a load stopped before making it).
std::optional<std::string> MapAttrName(const EngineState& state, std::string_view filterName);

/// Rebuilds the look-up index after state.AttrMap was changed by hand.
void IndexAttributeMap(EngineState& state);

/// state.AttrMap absent again, and its index with it: both programs' end, and
/// Tarnel's tree change until the new tree's map is loaded.
void FreeAttributeMap(EngineState& state);

/// Reads the schema's attribute definitions, then empties (or first makes)
/// state.AttrMap and fills it from mappings.dat and the schema. A directory
/// error while the schema read is set up leaves the map untouched; a
/// mappings.dat that cannot be read throws FileError naming it and leaves
/// the map empty.
void LoadAttributeMap(EngineState& state);
