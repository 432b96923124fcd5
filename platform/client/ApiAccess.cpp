/*
 * Gives every operation the same first steps. OpenScope finds the context and opens its tree's
 * store into a CallScope. ObjectOf turns a caller's name into an object id in that store, and the
 * Reply helpers give ids, leaf names and attribute values in the typed or typeless form the
 * context's flags ask for. CheckWriteRights caches in the context whether the identity logged in
 * to the tree is a supervisor. NoteChangeOf moves the workstation's identity counter when that
 * identity itself is changed, so the next check resolves it again.
 */
#include "platform/client/ApiAccess.h"

#include <cstring>
#include <map>

#include "platform/client/Names.h"

namespace dirclient {

int32_t OpenScope(TDirContext ctx, CallScope& out) {
  out.context = FindContext(ctx);
  if (!out.context) return DERR_INVALID_CONTEXT;
  int code = 0;
  out.store = StoreOf(*out.context, code);
  // The context is set even when the store cannot be opened, so callers must go by the returned
  // code, which is whatever StoreOf left in it.
  return code;
}

int32_t ObjectOf(const CallScope& s, const char* name, int64_t& id) {
  if (!name) return DERR_INVALID_HANDLE;
  // Reading at most kMaxDN+1 characters tells an overlong name from one of exactly kMaxDN without
  // scanning further into the caller's buffer.
  size_t n = strnlen(name, kMaxDN + 1);
  if (n > kMaxDN) return DERR_ILLEGAL_DS_NAME;
  if (int rc = ResolveName(*s.store, std::string(name, n), s.context->nameContext, id)) return rc;
  if (s.context->flags & cfDerefAliases) id = DerefAlias(*s.store, id);
  return 0;
}

std::string ReplyName(const CallScope& s, int64_t id) { return s.store->DottedName(id, s.Typed()); }

std::string ReplyLeafName(const CallScope& s, const ObjectRow& row) {
  std::string leaf = EscapeDottedPart(row.rdn);
  // The naming attribute is prefixed only in typed form and only when the row has one: rdn "alice"
  // with naming "CN" gives "CN=alice", with no naming just "alice".
  return s.Typed() && !row.naming.empty() ? row.naming + "=" + leaf : leaf;
}

ReplyAttr ReplyAttrOf(NameCache& names, const AttrDef& def, std::vector<StoredValue> values) {
  ReplyAttr a;
  a.name = def.name;
  a.syntax = def.syntax;
  a.values.reserve(values.size());
  for (auto& sv : values) {
    NameValueForReader(names, sv.value);
    a.values.push_back(std::move(sv.value));
  }
  return a;
}

// Every visible attribute of an object, in the order its values were stored.
std::vector<ReplyAttr> AllAttrs(const CallScope& s, NameCache& names, int64_t id, bool withValues) {
  std::vector<ReplyAttr> attrs;
  std::map<std::string, size_t> index;
  for (auto& sv : s.store->Values(id, "")) {
    const AttrDef* def = s.store->SchemaOf().Attr(sv.attr);
    if (!def || def->hidden) continue;
    // The first value of an attribute fixes its slot; stored values A1, B1, A2 give [A{1,2},
    // B{1}].
    auto [it, added] = index.emplace(def->name, attrs.size());
    if (added) attrs.push_back(ReplyAttrOf(names, *def, {}));
    if (withValues) attrs[it->second].values.push_back(std::move(sv.value));
  }
  // Values were moved in raw in the loop above, so object names are turned into the reader's form
  // here, once all are gathered.
  for (auto& a : attrs)
    for (auto& v : a.values) NameValueForReader(names, v);
  return attrs;
}

// Resolved once per context and tree: a group file's run makes thousands of
// changes as one identity.
int32_t CheckWriteRights(const CallScope& s) {
  WriteRights& r = s.context->rights;
  const uint64_t identities = Workstation::IdentityChanges();
  if (r.known && r.identities == identities && r.tree == s.store->TreeName()) return r.rc;
  // The cache is reset to a denial with no user before resolving, so every early return below
  // leaves a denial cached for this tree and identity count.
  r = WriteRights{true, s.store->TreeName(), identities, -1, DERR_NO_ACCESS};
  std::string user = TheState().workstation->LoginOf(r.tree);
  if (user.empty() || ResolveName(*s.store, "." + user, "[Root]", r.user) != 0) {
    r.user = -1;
    return r.rc;
  }
  r.rc = IsSupervisor(*s.store, r.user) ? 0 : DERR_NO_ACCESS;
  return r.rc;
}

void NoteChangeOf(const CallScope& s, int64_t object) {
  // Only a change to the cached writer itself marks rights stale; changes to other objects keep
  // the cache.
  if (object == s.context->rights.user) Workstation::NoteIdentityChange();
}

}  // namespace dirclient
