#include "platform/client/AdminHome.h"

#include <filesystem>
#include <stdexcept>

#include "platform/client/Names.h"
#include "platform/client/Objects.h"
#include "platform/client/State.h"

namespace dirclient {

namespace fs = std::filesystem;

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

AdminHome::~AdminHome() = default;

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
  auto store = std::make_unique<TreeStore>(path, tree, true);
  created_[key] = path;
  return *(own_[key] = std::move(store));
}

void AdminHome::DiscardCreatedTree(const std::string& tree) {
  std::string key = Lower(tree);
  auto it = created_.find(key);
  if (it == created_.end()) return;
  own_.erase(key);
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(it->second + suffix, ignored);
  created_.erase(it);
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
