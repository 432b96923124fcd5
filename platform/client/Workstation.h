// The workstation's state, kept in the client home: trees authenticated to
// (and as whom), default and preferred tree, mapped network volumes, settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/Sql.h"

namespace dirclient {

struct MappedVolume {
  std::string server;
  std::string share;
  std::string local;
  std::string tree;
};

enum class HomeState { Missing, NoClientHome, Present };

class Workstation {
 public:
  static constexpr const char* kFileName = "workstation.db";
  /// Setting key prefix of a registered server address; the value is its tree.
  static constexpr const char* kAddressKey = "address:";
  /// Whether home is there and holds a workstation state; throws SqlError
  /// (SQLITE_CANTOPEN, the system's reason) when the folder cannot be looked into.
  static HomeState Look(const std::string& home);
  /// Opens the state of home; create makes it. Throws SqlError when it is not there.
  Workstation(const std::string& home, bool create);

  /// Trees of the home (store files), sorted without case. Throws SqlError
  /// for a store file that is damaged or cannot be read.
  std::vector<std::string> Trees();
  /// The paths of the home's store files ("*.tree"), none of them opened, sorted.
  std::vector<std::string> TreeFiles();
  /// The tree's name as stored, "" when the home has no store file for it
  /// (compared without case). Throws SqlError when the file is there but
  /// damaged or unreadable: a tree that cannot be read is not a missing one.
  std::string FindTree(const std::string& tree);
  /// Whether the home has a store file for tree; the file is not opened.
  bool HasTreeFile(const std::string& tree);

  /// Counts the changes of who is logged in (and of a logged-in user's
  /// security equivalences) in this process, so that rights resolved before
  /// one are resolved again.
  static uint64_t IdentityChanges();
  static void NoteIdentityChange();

  std::string LoginOf(const std::string& tree);  // "" when not authenticated
  void SetLogin(const std::string& tree, const std::string& user);
  void ClearLogin(const std::string& tree);
  /// Authenticated trees, in login order.
  std::vector<std::string> LoggedInTrees();

  std::string Setting(const std::string& key, const std::string& fallback = "");
  void SetSetting(const std::string& key, const std::string& value);
  /// The default tree: as set, else the first authenticated, else the first
  /// tree. The names set and logged in to are kept as stored, so only the
  /// last choice opens stores.
  std::string DefaultTree();
  int HashIterations();

  void MapVolume(const MappedVolume& v);
  std::vector<MappedVolume> Volumes();
  /// The local path of "\\server\share\rest" on a mapped volume, "" when the
  /// volume is not mapped or rest climbs out of it (".."). A final separator
  /// stays, so that a folder written "...\" stays a folder.
  std::string LocalPathOf(const std::string& uncPath);

  const std::string& Home() const { return home_; }

 private:
  std::string home_;
  Db db_;
};

}  // namespace dirclient
