#include "platform/client/AdminHome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/client/Names.h"
#include "platform/client/Objects.h"
#include "platform/client/State.h"
#include "platform/client/StoreSurvey.h"

namespace dirclient {

namespace fs = std::filesystem;

namespace {

void SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void RemoveLogFiles(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(path + suffix, ignored);
}

void RemoveBuildFiles(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  RemoveLogFiles(path);
}

// Opens the file a new tree is built in and takes its lock (an flock, which
// SQLite's own locks do not touch), for as long as the build lasts. A file
// left by a crash is locked by no one: it is emptied, its log files go.
// busy: what a lock held by another program means.
int LockBuildFile(const std::string& path, const std::string& busy) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw AdminError("cannot make " + path + ": " + std::strerror(errno), DERR_STORE_FAILED);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      if (err == EWOULDBLOCK) throw AdminError(busy, DERR_STORE_BUSY);
      throw AdminError("cannot lock " + path + ": " + std::strerror(err), DERR_STORE_FAILED);
    }
    // The program that held the lock may have put its file in place just
    // before: then this lock is on a file that is gone, and a new one is made.
    struct stat held = {};
    struct stat named = {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      RemoveLogFiles(path);
      if (ftruncate(fd, 0) != 0 || fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        int err = errno;
        close(fd);
        throw AdminError("cannot empty " + path + ": " + std::strerror(err), DERR_STORE_FAILED);
      }
      return fd;
    }
    close(fd);
  }
  throw AdminError(busy, DERR_STORE_BUSY);
}

// The rebuilt file is the tree's for whoever runs the programs on it: a
// rebuild run as root on another user's home must not leave it root's.
void TakeOwnerAndMode(int fd, const std::string& from, const std::string& copy) {
  struct stat old {};
  if (stat(from.c_str(), &old) != 0) throw SqlError(SQLITE_CANTOPEN, from, std::strerror(errno));
  struct stat now {};
  if (fstat(fd, &now) != 0) throw SqlError(SQLITE_CANTOPEN, copy, std::strerror(errno));
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
    throw SqlError(SQLITE_PERM, copy, std::string("cannot give it the owner of the tree file: ") + std::strerror(errno));
  if (fchmod(fd, old.st_mode & 07777) != 0) throw SqlError(SQLITE_PERM, copy, std::strerror(errno));
}

// Why a rebuild that checks the pages met damage: when pages fail their
// checksums while SQLite finds the file whole, the option that takes them.
SqlError RefusalOf(Db& old, const SqlError& met) {
  try {
    const StoreSurvey survey = SurveyStore(old);
    if (survey.mending != Mending::kAcceptAsIs) return met;
    return SqlError(SQLITE_CORRUPT, old.Path(),
                    std::to_string(survey.failing) +
                        (survey.failing == 1 ? " page fails its checksum" : " pages fail their checksums") +
                        " while SQLite's own check finds the store whole "
                        "(pages written by another program?); rebuild --accept-as-is takes them as they stand");
  } catch (const SqlError&) {
    return met;
  }
}

// As RefusalOf, for a store that could not even be opened with its pages
// checked (page 1 written by another program): surveyed on a connection of
// its own that reads them as they stand, as check surveys it.
SqlError RefusalAt(const std::string& path, const SqlError& met) {
  try {
    Db db(path, false, Pages::kAsTheyStand);
    db.KeepLogOnClose();
    return RefusalOf(db, met);
  } catch (const SqlError&) {
    return met;
  }
}

// A rebuild copies no table whose rows the programs cannot read.
SqlError ContentRefusal(const std::string& path, const ContentFindings& content) {
  return SqlError(SQLITE_CORRUPT, path, "the tables are damaged: " + content.first.front());
}

SqlError LogRefusal(const std::string& path, const LogDamage& log) {
  return SqlError(SQLITE_CORRUPT, path,
                  "the write-ahead log is damaged: " + std::to_string(log.transactions) +
                      " committed transactions (" + std::to_string(log.frames) +
                      " frames) from a frame that fails its sum on; rebuild --accept-as-is recovers the log as "
                      "SQLite does and drops them");
}

}  // namespace

AdminHome::AdminHome() : guard_(TheState().lock), home_(HomeFolder()) {
  State& st = TheState();
  shared_ = st.initialized && st.workstation && st.home == home_;
  if (shared_) {
    ws_ = st.workstation.get();
    return;
  }
  switch (Workstation::Look(home_)) {
    case HomeState::Missing:
      throw AdminError(home_ + " does not exist (make it a client home with dirclient init)",
                       DERR_CLIENT_NOT_INIT);
    case HomeState::NoClientHome:
      throw AdminError(home_ + " is no client home (make it with dirclient init)", DERR_CLIENT_NOT_INIT);
    case HomeState::Present:
      break;
  }
  ownWs_ = std::make_unique<Workstation>(home_, false);
  ws_ = ownWs_.get();
}

AdminHome::~AdminHome() {
  while (!building_.empty()) DiscardCreatedTree(building_.begin()->first);
}

std::string AdminHome::TreeName(const std::string& tree) {
  std::string found = ws_->FindTree(tree);
  if (found.empty()) throw AdminError("the client home has no tree " + tree, DERR_NO_SUCH_TREE);
  return found;
}

TreeStore& AdminHome::Tree(const std::string& tree) {
  std::string key = Lower(tree);
  if (auto it = own_.find(key); it != own_.end()) return *it->second;
  std::string name = TreeName(tree);
  if (shared_) {
    if (TreeStore* store = StoreOf(name)) return *store;
    throw AdminError("the client home has no tree " + tree, DERR_NO_SUCH_TREE);
  }
  auto store = std::make_unique<TreeStore>(TreeStore::PathFor(home_, name), name, false);
  return *(own_[key] = std::move(store));
}

TreeStore& AdminHome::CreateTree(const std::string& tree) {
  std::string path = TreeStore::PathFor(home_, tree);
  if (path.empty())
    throw AdminError("\"" + tree + "\" cannot name a tree (1 to " + std::to_string(kMaxTreeName) +
                         " characters, no \".\", \"/\" or \"\\\")",
                     DERR_NO_SUCH_TREE);
  std::string key = Lower(tree);
  Building& b = building_[key];
  b.path = path + ".new";  // no ".tree": never a tree of the home
  try {
    b.lock = LockBuildFile(b.path, "another program is importing the tree " + tree);
    auto store = std::make_unique<TreeStore>(b.path, tree, true);
    store->Database().BeginBulkLoad();
    return *(own_[key] = std::move(store));
  } catch (...) {
    DiscardCreatedTree(tree);
    throw;
  }
}

void AdminHome::PublishCreatedTree(const std::string& tree) {
  std::string key = Lower(tree);
  auto it = building_.find(key);
  if (it == building_.end()) return;
  own_.at(key)->Database().EndBulkLoad();
  own_.erase(key);  // the store's log files are named after the file it was opened as
  const Building& b = it->second;
  const std::string path = TreeStore::PathFor(home_, tree);
  if (fsync(b.lock) != 0) {
    int err = errno;
    DiscardCreatedTree(tree);
    throw AdminError("cannot write " + path + " to the disk: " + std::strerror(err), DERR_STORE_FAILED);
  }
  // A link, not a rename: a tree another program made meanwhile stays as it is.
  if (link(b.path.c_str(), path.c_str()) != 0) {
    int err = errno;
    DiscardCreatedTree(tree);
    if (err == EEXIST)
      throw AdminError("another program made the tree " + tree + " meanwhile", DERR_STORE_BUSY);
    throw AdminError("cannot put the new tree in place as " + path + ": " + std::strerror(err),
                     DERR_STORE_FAILED);
  }
  unlink(b.path.c_str());
  close(b.lock);
  building_.erase(it);
  // The tree is in place now: should the folder fail to sync, a power loss
  // may lose the new name, never a half tree, so it is no failure here.
  SyncFolder(home_);
}

void AdminHome::DiscardCreatedTree(const std::string& tree) {
  std::string key = Lower(tree);
  auto it = building_.find(key);
  if (it == building_.end()) return;
  own_.erase(key);
  const Building& b = it->second;
  if (b.lock >= 0) {  // else the file is another program's
    RemoveBuildFiles(b.path);
    close(b.lock);
  }
  building_.erase(it);
}

std::string AdminHome::TreeFile(const std::string& tree) {
  if (!ws_->HasTreeFile(tree)) throw AdminError("the client home has no tree " + tree, DERR_NO_SUCH_TREE);
  return TreeStore::PathFor(home_, tree);
}

// The old store is held alone throughout, without a change to it, and the
// copy takes its place by a rename: other programs see the old file or the
// new one, whole. The store is reached by its file, not as a TreeStore:
// opening one reads the tree's name through the meta table's index, which
// may be what is damaged.
RebuildDone AdminHome::RebuildTree(const std::string& tree, const RebuildOptions& options) {
  const std::string path = TreeFile(tree);
  if (shared_) throw AdminError("the tree " + tree + " is open in this program", DERR_STORE_BUSY);
  const std::string copy = path + ".rebuild";  // no ".tree": never a tree of the home
  const bool asIs = options.acceptAsIs;
  LogDamageAccepted accepted(asIs);
  std::unique_ptr<Db> opened;
  try {
    opened = std::make_unique<Db>(path, false, asIs ? Pages::kAsTheyStand : Pages::kChecked);
    opened->TakeAlone();
  } catch (const SqlError& e) {
    if (asIs || !e.Damaged()) throw;
    if (LastLogDamage().found) throw LogRefusal(path, LastLogDamage());
    opened.reset();
    throw RefusalAt(path, e);
  }
  Db& old = *opened;
  RebuildDone done;
  if (asIs) {
    const LogDamage log = LastLogDamage();
    done.framesDropped = log.frames;
    done.transactionsDropped = log.transactions;
    const StoreSurvey survey = SurveyStore(old);
    if (survey.mending == Mending::kRestore && survey.findings.empty()) throw ContentRefusal(path, survey.content);
    if (survey.mending == Mending::kRestore)
      throw SqlError(SQLITE_CORRUPT, path,
                     "the tables are damaged, as SQLite's own check finds: " + survey.findings.front());
    done.pagesAccepted = survey.failing;
  }
  const int fd = LockBuildFile(copy, "another program is rebuilding the tree " + tree);
  try {
    TakeOwnerAndMode(fd, path, copy);
    try {
      if (!asIs) {
        const ContentFindings content = ReadStoreContent(old);
        if (content.count != 0) throw ContentRefusal(path, content);
      }
      old.CopyInto(copy);
    } catch (const SqlError& e) {
      if (asIs || !e.Damaged()) throw;
      throw RefusalOf(old, e);
    }
    Db(copy, false).CheckWhole();
    if (fsync(fd) != 0) throw SqlError(SQLITE_IOERR, copy, std::strerror(errno));
    old.LeaveLog();
    if (rename(copy.c_str(), path.c_str()) != 0) throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
  } catch (...) {
    RemoveBuildFiles(copy);
    close(fd);
    throw;
  }
  close(fd);
  SyncFolder(home_);
  return done;
}

namespace {

bool HoldsUnescapedComma(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\')
      ++i;
    else if (name[i] == ',')
      return true;
  }
  return false;
}

}  // namespace

int64_t AdminObjectOf(TreeStore& st, const std::string& name) {
  int64_t id = -1;
  if (HoldsUnescapedComma(name)) {
    try {
      id = ResolveLdapDn(st, name);
    } catch (const std::runtime_error& e) {
      throw AdminError(e.what(), DERR_ILLEGAL_DS_NAME);
    }
  } else {
    int rc = ResolveName(st, name, "[Root]", id);
    if (rc == DERR_ILLEGAL_DS_NAME) throw AdminError("\"" + name + "\" is no object name", rc);
    if (rc) id = -1;
  }
  if (id < 0) throw AdminError("tree " + st.TreeName() + " has no object " + name, DERR_NO_SUCH_ENTRY);
  return id;
}

}  // namespace dirclient
