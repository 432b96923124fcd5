// Contexts, their keys, trees and logins.
#include <cstring>

#include "platform/client/DirClient.h"
#include "platform/client/Names.h"
#include "platform/client/Objects.h"
#include "platform/client/State.h"

using namespace dirclient;

namespace {

std::string BoundedText(const void* value, size_t max, bool& tooLong) {
  const char* s = static_cast<const char*>(value);
  // On overflow the text is dropped entirely and tooLong is set, so no truncated name is ever
  // used.
  size_t n = strnlen(s, max + 1);
  tooLong = n > max;
  return std::string(s, tooLong ? 0 : n);
}

}  // namespace

NWResult DirContextCreate(TDirContext* ctx) {
  DIR_ENTER("DirContextCreate");
  if (!ctx) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    Context c;
    // Names as stored; no store is opened, so a damaged tree is reported by
    // the first request that reads it, not as a context that cannot be made.
    std::string preferred = st_.workstation->Setting("preferred_tree");
    // The preferred tree is used only while its tree file exists; otherwise the context falls back
    // to the default tree.
    c.tree = !preferred.empty() && st_.workstation->HasTreeFile(preferred) ? preferred
                                                                           : st_.workstation->DefaultTree();
    *ctx = st_.nextContext++;
    st_.contexts[*ctx] = c;
    return 0;
  });
}

NWResult DirContextDuplicate(TDirContext src, TDirContext* dst) {
  DIR_ENTER("DirContextDuplicate");
  Context* c = FindContext(src);
  if (!c) return DERR_INVALID_CONTEXT;
  if (!dst) return DERR_INVALID_HANDLE;
  // The copy takes every field, the cached write rights included.
  Context copy = *c;
  *dst = st_.nextContext++;
  st_.contexts[*dst] = copy;
  return 0;
}

NWResult DirContextFree(TDirContext ctx) {
  DIR_ENTER("DirContextFree");
  return st_.contexts.erase(ctx) ? 0 : DERR_INVALID_CONTEXT;
}

NWResult DirContextGetKey(TDirContext ctx, uint32_t key, void* value) {
  DIR_ENTER("DirContextGetKey");
  Context* c = FindContext(ctx);
  if (!c) return DERR_INVALID_CONTEXT;
  if (!value) return DERR_INVALID_HANDLE;
  switch (key) {
    // Numeric keys are copied as 4 raw bytes; the caller's value must hold at least 4.
    case ckFlags: std::memcpy(value, &c->flags, 4); return 0;
    case ckConfidence: std::memcpy(value, &c->confidence, 4); return 0;
    case ckConnection: std::memcpy(value, &c->connection, 4); return 0;
    // Text keys assume a caller buffer of the full maximum plus a terminator.
    case ckNameContext: return CopyOut(c->nameContext, static_cast<char*>(value), kMaxDN + 1);
    case ckTreeName: return CopyOut(c->tree, static_cast<char*>(value), kMaxTreeName + 1);
    default: return DERR_INVALID_REQUEST;
  }
}

NWResult DirContextSetKey(TDirContext ctx, uint32_t key, const void* value) {
  DIR_ENTER("DirContextSetKey");
  Context* c = FindContext(ctx);
  if (!c) return DERR_INVALID_CONTEXT;
  if (!value) return DERR_INVALID_HANDLE;
  bool tooLong = false;
  switch (key) {
    case ckFlags: std::memcpy(&c->flags, value, 4); return 0;
    case ckConfidence: std::memcpy(&c->confidence, value, 4); return 0;
    case ckConnection: std::memcpy(&c->connection, value, 4); return 0;
    case ckNameContext: {
      std::string name = BoundedText(value, kMaxDN, tooLong);
      DottedName parsed;
      // A name that does not parse as dotted leaves the context's name context unchanged.
      if (tooLong || ParseDotted(name, parsed) != 0) return DERR_ILLEGAL_DS_NAME;
      c->nameContext = name;
      return 0;
    }
    case ckTreeName: {
      std::string tree = BoundedText(value, kMaxTreeName, tooLong);
      // Empty and overlong names both report DERR_NO_SUCH_TREE, as an unknown one does.
      if (tooLong || tree.empty()) return DERR_NO_SUCH_TREE;
      return Guarded([&]() -> int32_t {
        // FindTree gives the tree's name as stored, and that spelling is what the context keeps.
        std::string found = st_.workstation->FindTree(tree);
        if (found.empty()) return DERR_NO_SUCH_TREE;
        c->tree = found;
        return 0;
      });
    }
    default: return DERR_INVALID_REQUEST;
  }
}

NWResult DirGetTreeContext(TDirContext ctx, uint32_t len, char* name) {
  DIR_ENTER("DirGetTreeContext");
  Context* c = FindContext(ctx);
  if (!c) return DERR_INVALID_CONTEXT;
  return Guarded([&]() -> int32_t {
    // The setting is keyed by the lower-case tree name; a tree with none gives "[Root]".
    return CopyOut(st_.workstation->Setting("context:" + Lower(c->tree), "[Root]"), name, len);
  });
}

NWResult DirGetLoginName(TDirContext ctx, char* name) {
  DIR_ENTER("DirGetLoginName");
  Context* c = FindContext(ctx);
  if (!c) return DERR_INVALID_CONTEXT;
  if (!name) return DERR_INVALID_HANDLE;
  // The name is cleared first, so a failed call leaves an empty string rather than stale text.
  name[0] = 0;
  return Guarded([&]() -> int32_t {
    std::string user = st_.workstation->LoginOf(c->tree);
    if (user.empty()) return DERR_NOT_AUTHENTICATED;
    int code = 0;
    TreeStore* store = StoreOf(*c, code);
    if (!store) return code;
    int64_t id;
    // The recorded login is resolved from the root with a leading ".", as CheckWriteRights does.
    if (ResolveName(*store, "." + user, "[Root]", id) != 0) return DERR_NOT_AUTHENTICATED;
    return CopyOut(store->DottedName(id, !(c->flags & cfTypelessNames)), name, kMaxDN + 1);
  });
}

NWResult DirListAuthenticatedTrees(TDirContext ctx, uint32_t max, int32_t* count, char (*table)[67]) {
  DIR_ENTER("DirListAuthenticatedTrees");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  // The table may be null only when max is 0.
  if (!count || (!table && max > 0)) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    int32_t n = 0;
    for (const auto& tree : st_.workstation->LoggedInTrees()) {
      // At most max trees are copied; count reports those copied, not how many exist.
      if (static_cast<uint32_t>(n) >= max) break;
      // Trees still recorded as logged in but no longer found are skipped without using a slot.
      if (st_.workstation->FindTree(tree).empty()) continue;
      CopyOut(tree, table[n++], 67);
    }
    *count = n;
    return 0;
  });
}

NWResult DirScanTreeNames(TDirContext ctx, TConnHandle, uint32_t, TIterHandle* iter, char* name, uint32_t len) {
  DIR_ENTER("DirScanTreeNames");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!iter || !name) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    auto trees = st_.workstation->Trees();
    // The iterator holds the next index; -1 starts at 0 and becomes 1 after the first name.
    size_t index = *iter < 0 ? 0 : static_cast<size_t>(*iter);
    if (index >= trees.size()) return DERR_NO_MORE_ENTRIES;
    if (int32_t rc = CopyOut(trees[index], name, len)) return rc;
    *iter = static_cast<TIterHandle>(index + 1);
    return 0;
  });
}

NWResult ClientSetPreferredTree(uint32_t len, const char* tree) {
  DIR_ENTER("ClientSetPreferredTree");
  if (!tree) return DERR_INVALID_HANDLE;
  // At most len characters are read; a name over kMaxTreeName is refused before any lookup.
  std::string name(tree, strnlen(tree, len));
  if (name.size() > kMaxTreeName) return DERR_NO_SUCH_TREE;
  return Guarded([&]() -> int32_t {
    std::string found = st_.workstation->FindTree(name);
    if (found.empty()) return DERR_NO_SUCH_TREE;
    st_.workstation->SetSetting("preferred_tree", found);
    return 0;
  });
}

NWResult DirLogin(TDirContext ctx, uint32_t, const char* name, const char* password, void*) {
  DIR_ENTER("DirLogin");
  Context* c = FindContext(ctx);
  if (!c) return DERR_INVALID_CONTEXT;
  if (!name || !password) return DERR_INVALID_HANDLE;
  return Guarded([&]() -> int32_t {
    int code = 0;
    TreeStore* store = StoreOf(*c, code);
    if (!store) return code;
    int64_t id, user;
    // The name is resolved in the context's name context; CheckLogin then gives the id recorded as
    // the user.
    if (int rc = ResolveName(*store, name, c->nameContext, id)) return rc;
    if (int rc = CheckLogin(*store, id, password, user)) return rc;
    // The login is stored under the tree's stored name as a typeless dotted name, the form
    // DirGetLoginName and CheckWriteRights resolve later.
    st_.workstation->SetLogin(store->TreeName(), store->DottedName(user, false));
    return 0;
  });
}
