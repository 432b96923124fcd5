#include "platform/client/AdminHome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/client/Names.h"
#include "platform/client/Objects.h"
#include "platform/client/State.h"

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
int LockBuildFile(const std::string& path, const std::string& tree) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw AdminError("cannot make " + path + ": " + std::strerror(errno), DERR_STORE_FAILED);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      if (err == EWOULDBLOCK)
        throw AdminError("another program is importing the tree " + tree, DERR_STORE_BUSY);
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
  throw AdminError("another program is importing the tree " + tree, DERR_STORE_BUSY);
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
    b.lock = LockBuildFile(b.path, tree);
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

// The old store's lock is held throughout, and the copy takes its place by
// a rename: other programs see the old file or the new one, whole.
void AdminHome::RebuildTree(const std::string& tree) {
  const std::string name = TreeName(tree);
  if (shared_) throw AdminError("the tree " + name + " is open in this program", DERR_STORE_BUSY);
  const std::string path = TreeStore::PathFor(home_, name);
  const std::string copy = path + ".rebuild";  // no ".tree": never a tree of the home
  Db old(path, false);
  old.TakeAlone();
  std::error_code ignored;
  fs::remove(copy, ignored);  // left by a rebuild that did not end
  int fd = open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) throw SqlError(SQLITE_CANTOPEN, copy, std::strerror(errno));
  try {
    old.CopyInto(copy);
    Db(copy, false).CheckWhole();
    if (fsync(fd) != 0) throw SqlError(SQLITE_IOERR, copy, std::strerror(errno));
    if (rename(copy.c_str(), path.c_str()) != 0) throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
  } catch (...) {
    close(fd);
    RemoveBuildFiles(copy);
    sqlite3_exec(old.Raw(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    throw;
  }
  close(fd);
  SyncFolder(home_);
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
