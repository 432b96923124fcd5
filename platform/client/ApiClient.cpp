// Client start-up and shut-down, connections and network paths.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/client/DirClient.h"
#include "platform/client/State.h"

using namespace dirclient;

namespace {

// "C:\data\" becomes "C:/data"; a lone "/" is kept, since at least one character remains.
std::string Slashes(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The address text of a net address value ("10.0.0.1"), "" for other types.
std::string AddressText(const Value& v) {
  if (v.nums.empty() || v.texts.empty()) return "";
  const std::string& b = v.texts[0];
  size_t from = v.nums[0] == 1 ? 0 : (v.nums[0] == 8 || v.nums[0] == 9) ? 2 : b.size();
  std::string out;
  for (size_t i = from; i < b.size(); ++i) out += (out.empty() ? "" : ".") + std::to_string(static_cast<unsigned char>(b[i]));
  return out;
}

TConnHandle OpenConnection(const std::string& tree, const std::string& server) {
  State& st = TheState();
  // Handles come from a counter, so a closed handle's number is not given out again.
  TConnHandle h = st.nextConnection++;
  st.connections[h] = Connection{tree, server};
  return h;
}

// A connection to server of tree; DERR_CONN_EXISTS with the open one's handle.
int32_t OpenByAddress(const std::string& tree, const std::string& server, TConnHandle* conn) {
  for (const auto& [h, c] : TheState().connections) {
    // Tree and server match case-insensitively; an existing connection is returned instead of a
    // second one being opened.
    if (Lower(c.server) == Lower(server) && Lower(c.tree) == Lower(tree)) {
      *conn = h;
      return DERR_CONN_EXISTS;
    }
  }
  *conn = OpenConnection(tree, server);
  return 0;
}

}  // namespace

NWResult ClientCallsInit(void*, void*) {
  if (int32_t injected = FaultFor("ClientCallsInit")) return injected;
  State& st = TheState();
  std::lock_guard<std::recursive_mutex> g(st.lock);
  const char* home = std::getenv("DIRCLIENT_HOME");
  if (!home || !*home) return DERR_CLIENT_NOT_INIT;
  // A repeat call on the same home does nothing; a different home replaces the workstation and
  // drops the stores opened for the old one.
  if (st.initialized && st.home == home) return 0;
  // A home that is not there is no client; one that is there but cannot be
  // read, or whose state is damaged, is a failure of the store.
  int32_t rc = Guarded([&]() -> int32_t {
    // Only a home Look reports as present becomes the workstation; anything else means no client.
    if (Workstation::Look(home) != HomeState::Present) return DERR_CLIENT_NOT_INIT;
    st.workstation = std::make_unique<Workstation>(home, false);
    return 0;
  });
  if (rc) return rc;
  st.home = home;
  st.changeSet = nullptr;
  st.stores.clear();
  st.initialized = true;
  return 0;
}

NWResult ClientCallsTerm(void*) {
  if (int32_t injected = FaultFor("ClientCallsTerm")) return injected;
  State& st = TheState();
  std::lock_guard<std::recursive_mutex> g(st.lock);
  // Every handle table is emptied, so contexts, iterations and connections of the old run are
  // refused afterwards.
  st.initialized = false;
  st.contexts.clear();
  st.iterations.clear();
  st.connections.clear();
  st.changeSet = nullptr;  // closing its store drops what it held
  st.stores.clear();
  // The workstation goes last, after the stores that were opened through it.
  st.workstation.reset();
  // Buffers and filters are raw pointers owned through these sets; deleting them here makes any
  // handle a caller still holds invalid.
  for (DirBuffer* b : st.buffers) delete b;
  st.buffers.clear();
  for (DirFilter* f : st.filters) delete f;
  st.filters.clear();
  return 0;
}

NWResult ClientExtInit(void*, void*) {
  DIR_ENTER("ClientExtInit");
  return 0;
}

NWResult ClientExtTerm(void*) {
  if (int32_t injected = FaultFor("ClientExtTerm")) return injected;
  return 0;
}

NWResult ClientParsePath(const char* path, TConnHandle* conn, uint32_t* dirHandle, char* newPath) {
  DIR_ENTER("ClientParsePath");
  if (!path || !conn) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    std::string p = Slashes(path);
    std::string lp = Lower(p);
    for (const auto& v : st_.workstation->Volumes()) {
      std::string unc = Lower("//" + v.server + "/" + v.share);
      std::string local = Lower(Slashes(v.local));
      std::string rest;
      // Prefixes are matched on the lower-case path but cut from the original, so the rest keeps
      // its case. The "/" check stops "//srv/volx" matching share "vol".
      if (lp == unc || lp.rfind(unc + "/", 0) == 0)
        rest = p.substr(unc.size());
      else if (lp == local || lp.rfind(local + "/", 0) == 0)
        rest = p.substr(local.size());
      else
        continue;
      // "\\srv\vol\docs" on share vol gives "vol:/docs"; the share root alone gives "vol:/".
      std::string volPath = v.share + ":" + (rest.empty() ? "/" : rest);
      if (newPath)
        if (int32_t rc = CopyOut(volPath, newPath, kMaxDN + 1)) return rc;
      *conn = OpenConnection(v.tree, v.server);
      if (dirHandle) *dirHandle = 0;
      return 0;
    }
    return DERR_NOT_NETWORK_PATH;
  });
}

NWResult ClientGetLocalPath(const char* path, uint32_t len, char* localPath) {
  DIR_ENTER("ClientGetLocalPath");
  if (!path || !localPath) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    const std::string local = st_.workstation->LocalPathOf(path);
    if (local.empty()) return DERR_NOT_NETWORK_PATH;
    return CopyOut(local, localPath, len);
  });
}

NWResult ConnGetDefaultId(uint32_t* connId) {
  DIR_ENTER("ConnGetDefaultId");
  if (!connId) return DERR_INVALID_HANDLE;
  *connId = 1;  // the default tree's connection
  return 0;
}

NWResult ConnOpenFromId(uint32_t connId, uint32_t, uint32_t, TConnHandle* conn) {
  DIR_ENTER("ConnOpenFromId");
  // Only the default id 1 is accepted; the connection goes to the workstation's default tree with
  // no server name.
  if (!conn || connId != 1) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    *conn = OpenConnection(st_.workstation->DefaultTree(), "");
    return 0;
  });
}

NWResult ConnOpenByAddress(const char* address, uint32_t, TConnHandle* conn) {
  DIR_ENTER("ConnOpenByAddress");
  if (!address || !conn) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    const std::string registered = st_.workstation->Setting(Workstation::kAddressKey + std::string(address));
    // An address registered in the settings wins, but only while its tree's file exists; otherwise
    // every tree's stored addresses are searched.
    if (!registered.empty() && st_.workstation->HasTreeFile(registered))
      return OpenByAddress(registered, address, conn);
    for (const auto& tree : st_.workstation->Trees()) {
      TreeStore* store = StoreOf(tree);
      if (!store) continue;
      // (The term on syntax, true of every address, lets a new store's value index serve.)
      Stmt s(store->Database(), "SELECT obj, syntax, data FROM vals WHERE attr='network address' AND syntax <> 1");
      const AttrDef& attr = *store->SchemaOf().Attr("Network Address");
      while (s.Step()) {
        const Value value = store->ReadValue(s.Int(0), attr, static_cast<uint32_t>(s.Int(1)), s.Text(2), 0);
        if (AddressText(value) != address) continue;
        // The server is named by the typeless dotted name of the object that holds the matching
        // address.
        return OpenByAddress(store->TreeName(), store->DottedName(s.Int(0), false), conn);
      }
    }
    return DERR_SERVER_UNKNOWN;
  });
}

NWResult ConnGetInfo(TConnHandle conn, uint32_t infoType, uint32_t len, void* buffer) {
  DIR_ENTER("ConnGetInfo");
  auto it = st_.connections.find(conn);
  if (it == st_.connections.end()) return DERR_INVALID_HANDLE;
  // Only info type 4, the tree name, is answered.
  if (infoType != 4) return DERR_INVALID_REQUEST;
  // As the real library reports it: padded with "_" to the longest tree name.
  std::string tree = it->second.tree;
  // Resizing only pads; a name already longer than kMaxTreeName is copied whole.
  tree.resize(std::max(tree.size(), kMaxTreeName), '_');
  return CopyOut(tree, static_cast<char*>(buffer), len);
}

NWResult ConnClose(TConnHandle conn) {
  DIR_ENTER("ConnClose");
  return st_.connections.erase(conn) ? 0 : DERR_INVALID_HANDLE;
}
