// The workstation's state, kept in the client home: trees authenticated to
// (and as whom), default and preferred tree, mapped network volumes, settings.
#pragma once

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

class Workstation {
 public:
  static constexpr const char* kFileName = "workstation.db";
  /// Opens the state of home; create makes it. Throws SqlError when it is not there.
  Workstation(const std::string& home, bool create);

  /// Trees of the home (store files), sorted without case.
  std::vector<std::string> Trees();
  /// The tree's name as stored, "" when the home lacks it (compared without case).
  std::string FindTree(const std::string& tree);

  std::string LoginOf(const std::string& tree);  // "" when not authenticated
  void SetLogin(const std::string& tree, const std::string& user);
  void ClearLogin(const std::string& tree);
  /// Authenticated trees, in login order.
  std::vector<std::string> LoggedInTrees();

  std::string Setting(const std::string& key, const std::string& fallback = "");
  void SetSetting(const std::string& key, const std::string& value);
  /// The default tree: as set, else the first authenticated, else the first tree.
  std::string DefaultTree();
  int HashIterations();

  void MapVolume(const MappedVolume& v);
  std::vector<MappedVolume> Volumes();

  const std::string& Home() const { return home_; }

 private:
  std::string home_;
  Db db_;
};

}  // namespace dirclient
