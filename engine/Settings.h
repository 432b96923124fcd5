// The settings file Tarnel.ini, the waiting update Tarnel.new, and the data
// folder DataDir that holds mappings.dat (and tarnelc's copy of Tarnel.ini).
//
// Sections of Tarnel.ini: [TREES] tree=top of the search tree; [SYSTEM]
// exclude=, include= and any other key naming an attribute offered for
// storing queries; [NETWORK] path= the data folder when the program lies on a
// network volume ("%homedir%" stands for the user's home directory); [tree]
// Attribute= the query attribute of that tree.
#pragma once

#include <string>
#include <string_view>

#include "engine/EngineState.h"
#include "engine/FrontEnd.h"

inline constexpr const char* kSettingsFileName = "Tarnel.ini";

/// What the caller's LoadSettings reads and fills.
struct SettingsVariant {
  /// Read the program folder's Tarnel.ini; else the copy in DataDir.
  bool ProgramFolderFile = false;
  /// Offer the [SYSTEM] attributes in QueryAttrList and select the tree's
  /// query attribute there (QueryAttrIndex); else set QueryAttr.
  bool OfferAttributes = false;
};
/// Tarnel: the settings dialog's attribute list.
inline constexpr SettingsVariant kEditorSettings{true, true};
/// tarnelc.
inline constexpr SettingsVariant kConsoleSettings{false, false};

/// The native path of DataDir + name. DataDir is kept as the settings write it
/// ("\" separators, "\\server\share\..." network folders); this is where it
/// meets the file system. Throws FileError for a network folder whose volume
/// is not mapped on this workstation.
std::string DataFilePath(const EngineState& state, std::string_view name);
/// The program folder's settings file.
std::string ProgramSettingsPath(const EngineState& state);

/// Merges the Tarnel.new beside iniPath into iniPath: every key that iniPath
/// lacks or holds empty takes Tarnel.new's value, whole sections included;
/// then Tarnel.new is deleted. Without iniPath, Tarnel.new is renamed to it
/// (a failed rename is not reported). A failed write throws IniWriteError and
/// keeps Tarnel.new, so the next start completes the merge; so does a
/// Tarnel.ini that is there but cannot be read, which stays untouched. A
/// Tarnel.new that is there but cannot be read throws FileError and is kept.
void MergeNewIni(const std::string& iniPath);

/// Sets state.DataDir: the program folder, or, when ClientParsePath puts the
/// program folder on a network volume, the [NETWORK] path (with "%homedir%"
/// expanded), which is then created and given a copy of Tarnel.ini when it
/// has none. False after reporting "Program is installed on a Netware
/// volume, set [netware] section!" or "User <name> has no homedirectory!!".
/// A directory error reading the home directory and a FileError writing the
/// copy reach the caller.
bool LocateSettingsFolder(EngineState& state, FrontEnd& fe);

/// Reads the settings of state.TreeName: SearchRoot, ExcludeAttr,
/// IncludeAttr and the query attribute, as the variant says. [SYSTEM] is read
/// line by line in file order: a later "exclude" or "include" line sets the
/// value again (in both variants), every other line offers its value. A
/// missing or unreadable file gives the defaults.
void LoadSettings(EngineState& state, const SettingsVariant& variant);

/// The top of the search tree as it is stored and used: top, or kWholeTree
/// when top is empty.
std::string TopOfSearchTree(const std::string& top);

/// Tarnel's query attribute: the selected entry of QueryAttrList, "" when
/// none is selected.
std::string SelectedQueryAttr(const EngineState& state);

// ---- the home-directory rule, without a directory ------------------------------

/// A "Home Directory" value (volume object ";" path): volume is the text
/// before the first ";" ("" when there is none), subPath at most 255
/// characters after it.
void SplitHomeDirectory(std::string_view homeDir, std::string& volume, std::string& subPath);
/// True when text holds "%homedir%" in any case.
bool HasHomeDirMark(std::string_view text);
/// Server + "\" + share + "\" + subPath + "\", every "\\" then made "\" in
/// one left-to-right pass.
std::string HomeDirTail(std::string_view server, std::string_view share, std::string_view subPath);
/// networkPath with every "%homedir%" (any case) replaced by "\\" + tail,
/// then "\" appended.
std::string ExpandHomeDir(std::string_view networkPath, std::string_view tail);
