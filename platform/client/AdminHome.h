// The client home as the administration routines (DirClientAdmin.h) reach it.
//
// A program may run the administration routines while it also uses the
// library (the tests do). Then the library's workstation state and open tree
// stores are used, under the library's lock, so that a change made here is
// seen by the library at once and no second connection of this process waits
// on a write of the first. Otherwise the home is opened for the one routine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirErrors.h"
#include "platform/client/LogWrites.h"
#include "platform/client/Store.h"
#include "platform/client/Workstation.h"

namespace dirclient {

class AdminHome {
 public:
  /// Takes the library's lock and opens the home of HomeFolder(); throws
  /// AdminError: DERR_CLIENT_NOT_INIT when that folder is missing or no
  /// client home, a store code when it cannot be read or is damaged.
  AdminHome();
  /// Discards the trees made by CreateTree and not published.
  ~AdminHome();
  AdminHome(const AdminHome&) = delete;
  AdminHome& operator=(const AdminHome&) = delete;

  const std::string& Home() const { return home_; }
  Workstation& Ws() { return *ws_; }

  /// The tree's name as stored; AdminError (DERR_NO_SUCH_TREE) when the home lacks it.
  std::string TreeName(const std::string& tree);
  /// The store of a tree of the home; AdminError (DERR_NO_SUCH_TREE) when it lacks it.
  TreeStore& Tree(const std::string& tree);
  /// Makes a new, empty tree for a bulk load; AdminError for a name that
  /// cannot be a tree, or while another program imports a new tree of that
  /// name (DERR_STORE_BUSY). Its store is built in a file of its own beside
  /// the tree's ("<tree>.tree.new"), with no rollback log on disk and nothing
  /// synced, and becomes the tree only by PublishCreatedTree: no program sees
  /// it half made, and a failure or a crash before then leaves the tree
  /// missing (a crash leaves that file, which the next such import reuses).
  TreeStore& CreateTree(const std::string& tree);
  /// Syncs the store made by CreateTree, closes it and puts it in place.
  /// AdminError when another program made the tree meanwhile.
  void PublishCreatedTree(const std::string& tree);
  /// Closes and deletes a tree made by CreateTree of this object and not published.
  void DiscardCreatedTree(const std::string& tree);
  /// The file of a tree of the home, its store not opened; AdminError
  /// (DERR_NO_SUCH_TREE) when the home lacks it.
  std::string TreeFile(const std::string& tree);
  /// Builds the tree's store anew from its tables (Db::CopyInto) in
  /// "<tree>.tree.rebuild", held by an flock for the whole run (so that
  /// programs that open the tree meanwhile are told so), checks the new one
  /// whole and puts it in place with the old file's owner, group and mode.
  /// The tree as it was, byte for byte, when it refuses (DirClientAdmin.h).
  RebuildDone RebuildTree(const std::string& tree, const RebuildOptions& options);

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  std::string home_;
  bool shared_ = false;  // the library runs on this home: its state is used
  std::unique_ptr<Workstation> ownWs_;
  Workstation* ws_ = nullptr;
  std::map<std::string, std::unique_ptr<TreeStore>> own_;  // by lower-case tree name
  struct Building {
    std::string path;  // the file the store is built in
    int lock = -1;     // open on it, holding its lock
  };
  // By lower-case tree name: made by CreateTree, not yet published.
  std::map<std::string, Building> building_;
};

/// The object named by name in st: an LDAP DN when it holds an unescaped ",",
/// else a dotted name, typed or typeless, taken from the root. AdminError
/// (DERR_NO_SUCH_ENTRY, DERR_ILLEGAL_DS_NAME) otherwise.
int64_t AdminObjectOf(TreeStore& st, const std::string& name);

/// While it lives, a damaged log that an open meets is recovered as SQLite
/// recovers it (accept) or fails the open; what an earlier open found is
/// forgotten, so that LastLogDamage speaks of this one.
class LogDamageAccepted {
 public:
  explicit LogDamageAccepted(bool accept) { AcceptLogDamage(accept); }
  ~LogDamageAccepted() { AcceptLogDamage(false); }
  LogDamageAccepted(const LogDamageAccepted&) = delete;
  LogDamageAccepted& operator=(const LogDamageAccepted&) = delete;
};

/// Runs body; a failure of the store becomes an AdminError.
template <class F>
auto AdminGuarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const AdminError&) {
    throw;
  } catch (const SqlError& e) {
    throw AdminError(StoreProblem(e), e.Busy()      ? DERR_STORE_BUSY
                                      : e.Damaged() ? DERR_STORE_DAMAGED
                                                    : DERR_STORE_FAILED);
  } catch (const std::bad_alloc&) {
    throw AdminError("out of memory", DERR_STORE_FAILED);
  } catch (const std::exception& e) {
    throw AdminError(e.what(), DERR_STORE_FAILED);
  }
}

}  // namespace dirclient
