#include "engine/FilterDirectory.h"

#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "platform/base/StringList.h"

void AddFilterToken(PDirFilter handle, uint16_t token, const void* value, int syntax) {
  NWCheck(DirFilterAddToken(handle, token, value, static_cast<uint32_t>(syntax)));
}

std::optional<std::string> DirectoryFilterAttributes::MapName(const std::string& name) {
  if (!state_.AttrMap) return std::nullopt;
  const StringList& map = *state_.AttrMap;
  for (size_t i = 0; i < map.Count(); ++i) {
    const std::string& line = map[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
  }
  return std::nullopt;
}

std::optional<uint32_t> DirectoryFilterAttributes::SyntaxOf(const std::string& dirName) {
  try {
    return AttrSyntaxId(state_.DSContext, dirName);
  } catch (const DirError&) {
    return std::nullopt;
  }
}
