/*
 * Ties the filter parser to the directory: names go through the attribute map, syntax ids come
 * from AttrSyntaxId with a directory error read as unknown, and a refused token throws through
 * NWCheck.
 */
#include "engine/FilterDirectory.h"

#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "engine/AttributeMap.h"
#include "platform/base/StringList.h"

void AddFilterToken(PDirFilter handle, uint16_t token, const void* value, int syntax) {
  NWCheck(DirFilterAddToken(handle, token, value, static_cast<uint32_t>(syntax)));
}

std::optional<std::string> DirectoryFilterAttributes::MapName(const std::string& name) {
  return MapAttrName(state_, name);
}

std::optional<uint32_t> DirectoryFilterAttributes::SyntaxOf(const std::string& dirName) {
  try {
    return AttrSyntaxId(state_.DSContext, dirName);
  } catch (const DirError&) {
    return std::nullopt;
  }
}
