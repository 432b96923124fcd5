#include "engine/Settings.h"

#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"
#include "directory/NetworkPaths.h"
#include "platform/base/IniFile.h"
#include "platform/client/DirClient.h"
#include "platform/os/Files.h"

namespace {

constexpr std::string_view kHomeDirMark = "%homedir%";
constexpr size_t kMaxSubPath = 255;
constexpr size_t kMaxSearchRoot = 255;

std::string WithFinalSeparator(std::string folder) {
  if (folder.empty() || folder.back() != kPathSep) folder += kPathSep;
  return folder;
}

bool OnNetworkVolume(const std::string& programDir) {
  // The whole folder name goes in, however long: the client answers for it.
  // A folder whose place on the volume does not fit newPath is refused by the
  // client and so counts as local; the program folder is then the data folder.
  const std::string path = UpperAscii(programDir);
  char newPath[kMaxDN + 1] = {};
  TConnHandle conn = 0;
  uint32_t dirHandle = 0;
  if (ClientParsePath(path.c_str(), &conn, &dirHandle, newPath) != 0) return false;
  ConnClose(conn);
  return true;
}

std::string LoginName(TDirContext ctx) {
  char name[kMaxDN + 1] = {};
  DirGetLoginName(ctx, name);
  name[kMaxDN] = '\0';
  return name;
}

// "%homedir%" expanded through the logged-in user's home directory; false
// after reporting a user without one.
bool ApplyHomeDirRule(EngineState& state, FrontEnd& fe, const std::string& networkPath) {
  const std::string user = LoginName(state.DSContext);
  std::string volume, subPath;
  SplitHomeDirectory(ReadAttrString(state.DSContext, user, "Home Directory"), volume, subPath);
  if (volume.empty()) {
    fe.ShowMessage("User " + user + " has no homedirectory!!");
    return false;
  }
  const std::string server = NameComponent(ReadAttrString(state.DSContext, volume, "Host Server"), 0);
  const std::string share = ReadAttrString(state.DSContext, volume, "Host Resource Name");
  state.DataDir = ExpandHomeDir(networkPath, HomeDirTail(server, share, subPath));
  return true;
}

void PlaceSettingsCopy(const EngineState& state) {
  try {
    CreateDirectories(NativePath(state.DataDir, LocalPathOf));
  } catch (const FileError&) {
    // Not reported here: the copy below names the folder that is missing.
  }
  const std::string copy = DataFilePath(state, kSettingsFileName);
  if (!FileExists(copy)) CopyFile(ProgramSettingsPath(state), copy);
}

// The section's lines in file order: an "exclude" or "include" line sets that
// attribute (a later line again), every other line's value is one offered
// attribute. Both programs take the two attributes so, so that they apply a
// group's lists from the same attributes.
void ReadSystemAttributes(EngineState& state, const IniFile& ini, const SettingsVariant& variant) {
  if (variant.OfferAttributes) state.QueryAttrList.Clear();
  for (const auto& [key, value] : ini.ReadSectionValues("SYSTEM")) {
    if (SameText(key, "exclude"))
      state.ExcludeAttr = value;
    else if (SameText(key, "include"))
      state.IncludeAttr = value;
    else if (variant.OfferAttributes)
      state.QueryAttrList.Add(value);
  }
}

void SelectQueryAttr(EngineState& state, const std::string& attribute, const SettingsVariant& variant) {
  if (!variant.OfferAttributes) {
    state.QueryAttr = attribute;
    return;
  }
  state.QueryAttrIndex = state.QueryAttrList.IndexOf(attribute);
  if (state.QueryAttrIndex < 0 && !state.QueryAttrList.Empty()) state.QueryAttrIndex = 0;
}

std::string SettingsPathFor(const EngineState& state, const SettingsVariant& variant) {
  if (variant.ProgramFolderFile) return ProgramSettingsPath(state);
  try {
    return DataFilePath(state, kSettingsFileName);
  } catch (const FileError&) {
    return "";  // an unreachable copy reads like a missing one
  }
}

}  // namespace

std::string DataFilePath(const EngineState& state, std::string_view name) {
  return NativePath(state.DataDir + std::string(name), LocalPathOf);
}

std::string ProgramSettingsPath(const EngineState& state) { return JoinPath(state.ProgramDir, kSettingsFileName); }

void MergeNewIni(const std::string& iniPath) {
  const std::string newPath = ChangeFileExt(iniPath, ".new");
  if (!FileExists(newPath)) return;
  if (!FileExists(iniPath)) {
    RenameFile(newPath, iniPath);
    return;
  }
  const IniFile update(newPath);
  // Read as empty it would be deleted unmerged: it stays for the next start.
  if (!update.ReadFailure().empty()) throw FileError(update.ReadFailure());
  IniFile ini(iniPath);
  for (const std::string& section : update.ReadSections())
    for (const auto& [key, value] : update.ReadSectionValues(section))
      if (ini.ReadString(section, key, "").empty()) ini.WriteString(section, key, value);
  DeleteFile(newPath);
}

bool LocateSettingsFolder(EngineState& state, FrontEnd& fe) {
  state.DataDir = WithFinalSeparator(state.ProgramDir);
  if (!OnNetworkVolume(state.DataDir)) return true;

  const std::string networkPath = IniFile(ProgramSettingsPath(state)).ReadString("NETWORK", "path", "");
  state.DataDir = networkPath;
  if (networkPath.empty()) {
    fe.ShowMessage("Program is installed on a Netware volume, set [netware] section!");
    return false;
  }
  if (HasHomeDirMark(networkPath) && !ApplyHomeDirRule(state, fe, networkPath)) {
    state.DataDir.clear();
    return false;
  }
  PlaceSettingsCopy(state);
  return true;
}

void LoadSettings(EngineState& state, const SettingsVariant& variant) {
  const IniFile ini(SettingsPathFor(state, variant));
  std::string root = TopOfSearchTree(ini.ReadString("TREES", state.TreeName, ""));
  if (root.front() == '.') root.erase(0, 1);
  state.SearchRoot = root.substr(0, kMaxSearchRoot);

  ReadSystemAttributes(state, ini, variant);
  SelectQueryAttr(state, ini.ReadString(state.TreeName, "Attribute", "L"), variant);
}

std::string TopOfSearchTree(const std::string& top) { return top.empty() ? kWholeTree : top; }

std::string SelectedQueryAttr(const EngineState& state) {
  const long i = state.QueryAttrIndex;
  if (i < 0 || static_cast<size_t>(i) >= state.QueryAttrList.Count()) return "";
  return state.QueryAttrList[static_cast<size_t>(i)];
}

void SplitHomeDirectory(std::string_view homeDir, std::string& volume, std::string& subPath) {
  const size_t semi = homeDir.find(';');
  volume = semi == std::string_view::npos ? "" : std::string(homeDir.substr(0, semi));
  subPath = semi == std::string_view::npos ? "" : std::string(homeDir.substr(semi + 1, kMaxSubPath));
}

bool HasHomeDirMark(std::string_view text) { return LowerAscii(text).find(kHomeDirMark) != std::string::npos; }

std::string HomeDirTail(std::string_view server, std::string_view share, std::string_view subPath) {
  const std::string raw = std::string(server) + "\\" + std::string(share) + "\\" + std::string(subPath) + "\\";
  std::string tail;
  for (size_t i = 0; i < raw.size(); ++i) {
    tail += raw[i];
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
  }
  return tail;
}

std::string ExpandHomeDir(std::string_view networkPath, std::string_view tail) {
  const std::string folded = LowerAscii(networkPath);
  const std::string replacement = "\\\\" + std::string(tail);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = folded.find(kHomeDirMark, pos)) != std::string::npos; pos = hit + kHomeDirMark.size()) {
    out.append(networkPath.substr(pos, hit - pos));
    out.append(replacement);
  }
  out.append(networkPath.substr(pos));
  return out + "\\";
}
