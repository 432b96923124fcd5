/*
 * Builds and searches the attribute-name map kept in EngineState. LoadAttributeMap reads the
 * schema's attribute names, then refills the map with the mappings.dat lines followed by one
 * generated line per attribute. The IndexOnExit guard rebuilds the hash index however the load
 * ends. MapAttrName uses that index only while Covers says it still fits the current map, else it
 * scans; both return the first matching line.
 */
#include "engine/AttributeMap.h"

#include <memory>

#include "directory/NWObjects.h"
#include "engine/Settings.h"
#include "platform/os/Files.h"

namespace {

constexpr const char* kMappingsFileName = "mappings.dat";

// Re-indexes the map however the load ends, so that a look-up never sees
// the lines of an earlier load.
class IndexOnExit {
 public:
  explicit IndexOnExit(EngineState& state) : state_(state) {}
  ~IndexOnExit() { IndexAttributeMap(state_); }
  IndexOnExit(const IndexOnExit&) = delete;
  IndexOnExit& operator=(const IndexOnExit&) = delete;

 private:
  EngineState& state_;
};

}  // namespace

std::string LdapAttrName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (c != ' ' && c != ':') out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

std::optional<std::string> FindInAttrMap(const StringList& map, std::string_view filterName) {
  for (size_t i = 0; i < map.Count(); ++i) {
    const std::string& line = map[i];
    const size_t eq = line.find('=');
    // Only the text before the first '=' is the key: "cn=a=b" maps cn to "a=b".
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), filterName))
      return line.substr(eq + 1);
  }
  return std::nullopt;
}

AttrMapIndex::AttrMapIndex(const StringList& map) : map_(&map), count_(map.Count()) {
  first_.reserve(count_);
  for (size_t i = 0; i < count_; ++i) {
    const std::string& line = map[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // emplace leaves an existing key alone, so the earliest line wins, as in the scan.
    first_.emplace(LowerAscii(std::string_view(line).substr(0, eq)), line.substr(eq + 1));  // keeps the first
  }
}

std::optional<std::string> AttrMapIndex::Find(std::string_view filterName) const {
  const auto it = first_.find(LowerAscii(filterName));
  if (it == first_.end()) return std::nullopt;
  return it->second;
}

void FillAttributeMap(StringList& map, const std::vector<std::string>& fileLines, const StringList& defs) {
  for (const std::string& line : fileLines) map.Add(line);
  for (size_t i = 0; i < defs.Count(); ++i) map.Add(LdapAttrName(defs[i]) + "=" + defs[i]);
}

std::optional<std::string> MapAttrName(const EngineState& state, std::string_view filterName) {
  if (!state.AttrMap) return std::nullopt;
  // A different list, or a map whose line count changed since indexing, falls back to the scan.
  if (state.AttrMapIdx && state.AttrMapIdx->Covers(*state.AttrMap)) return state.AttrMapIdx->Find(filterName);
  return FindInAttrMap(*state.AttrMap, filterName);
}

void IndexAttributeMap(EngineState& state) {
  state.AttrMapIdx = state.AttrMap ? std::make_shared<const AttrMapIndex>(*state.AttrMap) : nullptr;
}

void FreeAttributeMap(EngineState& state) {
  // An index left behind could cover a later map made at the same address.
  state.AttrMapIdx.reset();
  state.AttrMap.reset();
}

void LoadAttributeMap(EngineState& state) {
  // Defs owns the attribute definitions and frees them however this ends.
  const StringList defs = ReadAttrDefs(state.DSContext);
  // Made after the schema read, so a directory error there leaves map and index untouched; from
  // here on, a throwing ReadTextLines still re-indexes the emptied map.
  IndexOnExit reindex(state);
  if (state.AttrMap)
    state.AttrMap->Clear();
  else
    state.AttrMap = std::make_unique<StringList>();
  const std::vector<std::string> fileLines = ReadTextLines(DataFilePath(state, kMappingsFileName));
  FillAttributeMap(*state.AttrMap, fileLines, defs);
}
