/*
 * Resolves dotted names and LDAP DNs to object ids in a TreeStore, and builds entry details, new
 * objects with their class and naming values, and the login and supervisor checks. Reference
 * values travel by name: BindValueNames turns the name into the value's ref and clears the text
 * before storing, and NameValueForReader writes a name back from the ref on reading. CreateObject
 * reads the parent and leaves every check to CreateObjectBelow; value changes go through
 * AddValueChecked and RemoveValueChecked, which turn store results into DERR codes.
 */
#include "platform/client/Objects.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/client/Names.h"
#include "platform/client/Password.h"

namespace dirclient {

namespace {

bool IsSpecialSubject(const std::string& s) {
  std::string l = Lower(s);
  return l == "[public]" || l == "[root]" || l == "[self]" || l == "[inheritance]";
}

int ResolveParts(TreeStore& st, const DottedName& n, const DottedName* ctx, int64_t& id) {
  if (n.root) {
    id = kRootId;
    return 0;
  }
  // A relative name is tried below the context first, then as written: "joe" in "sales.corp" tries
  // joe, sales, corp, then joe alone. Parts run leaf first, so the context's parts are appended.
  if (!n.absolute && ctx && !ctx->root) {
    std::vector<std::string> parts = n.parts;
    parts.insert(parts.end(), ctx->parts.begin(), ctx->parts.end());
    int64_t r = st.Resolve(parts);
    if (r >= 0) {
      id = r;
      return 0;
    }
  }
  int64_t r = st.Resolve(n.parts);
  if (r < 0) return DERR_NO_SUCH_ENTRY;
  id = r;
  return 0;
}

}  // namespace

int ResolveName(TreeStore& st, const std::string& name, const std::string& nameContext, int64_t& id) {
  DottedName n, ctx;
  if (int rc = ParseDotted(name, n)) return rc;
  // A context that fails to parse is ignored rather than failing the lookup.
  bool haveCtx = !nameContext.empty() && ParseDotted(nameContext, ctx) == 0;
  return ResolveParts(st, n, haveCtx ? &ctx : nullptr, id);
}

int64_t ResolveLdapDn(TreeStore& st, const std::string& dn) {
  std::vector<std::string> parts;
  // Only the values are matched, the types are dropped, and a malformed DN throws from
  // ParseLdapDn.
  for (const auto& rdn : ParseLdapDn(dn)) parts.push_back(rdn.second);
  return st.Resolve(parts);
}

std::string LdapDnOf(TreeStore& st, int64_t id) {
  std::vector<std::pair<std::string, std::string>> rdns;
  for (const auto& row : st.Ancestry(id)) {
    const AttrDef* naming = st.SchemaOf().Attr(row.naming);
    rdns.emplace_back(naming ? naming->ldapName : Lower(row.naming), row.rdn);
  }
  return FormatLdapDn(rdns);
}

bool IsAlias(const ObjectRow& row) { return Lower(row.cls) == "alias"; }

int64_t DerefAlias(TreeStore& st, int64_t id) {
  ObjectRow row;
  // At most 8 hops, so a loop of aliases ends. The walk also stops at a missing object, a
  // non-alias or an alias without a reference, and returns the last id reached.
  for (int hop = 0; hop < 8 && st.Get(id, row) && IsAlias(row); ++hop) {
    auto vals = st.Values(id, "Aliased Object Name");
    if (vals.empty() || !vals[0].value.ref) break;
    id = vals[0].value.ref;
  }
  return id;
}

TDirEntryInfo EntryInfoOf(TreeStore& st, const ObjectRow& row) {
  TDirEntryInfo info{};
  const ClassDef* cls = st.SchemaOf().Class(row.cls);
  if (row.id == kRootId || (cls && cls->container)) info.flags |= entryContainer;
  if (IsAlias(row)) {
    info.flags |= entryAlias;
    ObjectRow target;
    int64_t t = DerefAlias(st, row.id);
    const ClassDef* tc = t != row.id && st.Get(t, target) ? st.SchemaOf().Class(target.cls) : nullptr;
    if (tc && tc->container) info.flags |= entryContainerAlias;
  }
  // Only a container can hold objects: counting the children of every user
  // a search finds would cost a query each for a zero.
  if (row.id == kRootId || !cls || cls->container)
    info.subordinateCount = static_cast<uint32_t>(st.ChildCount(row.id));
  // The time is cut to 32 bits; the class name is cut to fit, and the zeroed info keeps its
  // terminator.
  info.modificationTime = static_cast<uint32_t>(row.mtime);
  std::strncpy(info.baseClass, row.cls.c_str(), sizeof(info.baseClass) - 1);
  return info;
}

int BindValueNames(TreeStore& st, Value& v, const NameInput& in) {
  // RefSlot tells which text holds the referenced name; a syntax without one, or a value lacking
  // that text, is left unchanged.
  int slot = RefSlot(v.syntax);
  if (slot < 0 || static_cast<size_t>(slot) >= v.texts.size()) return 0;
  const std::string& name = v.texts[static_cast<size_t>(slot)];
  if (v.syntax == SYN_OBJECT_ACL && IsSpecialSubject(name)) {
    v.ref = 0;
    return 0;
  }
  int64_t id = -1;
  if (in.ldap) {
    id = ResolveLdapDn(st, name);
  } else if (int rc = ResolveName(st, name, in.nameContext, id); rc != 0) {
    return rc;
  }
  // Any id not above zero counts as missing, which covers a failed LDAP lookup.
  if (id <= 0) return DERR_NO_SUCH_ENTRY;
  v.ref = id;
  // The stored value keeps only the ref; NameValueForReader writes the name back.
  v.texts[static_cast<size_t>(slot)].clear();
  return 0;
}

void NameValueForReader(NameCache& names, Value& v) {
  int slot = RefSlot(v.syntax);
  if (slot < 0 || !v.ref) return;
  if (v.texts.size() <= static_cast<size_t>(slot)) v.texts.resize(static_cast<size_t>(slot) + 1);
  v.texts[static_cast<size_t>(slot)] = names.Of(v.ref);
}

void NameValueForReader(TreeStore& st, Value& v, bool typed) {
  NameCache names(st, typed);
  NameValueForReader(names, v);
}

int AddValueChecked(TreeStore& st, int64_t id, const AttrDef& attr, const Value& v) {
  // The checks run in this order, so a value already present on a single-valued attribute reports
  // a duplicate, not a single-value clash.
  if (v.syntax != attr.syntax) return DERR_SYNTAX_VIOLATION;
  if (st.FindValueRow(id, attr, v)) return DERR_DUPLICATE_VALUE;
  if (attr.single && st.HasValues(id, attr)) return DERR_SINGLE_VALUED;
  st.AddValue(id, attr, v);
  return 0;
}

int RemoveValueChecked(TreeStore& st, int64_t id, const AttrDef& attr, const Value& v) {
  if (st.RemoveValue(id, attr, v)) return 0;
  // A failed removal is a missing value when the attribute still holds others, and a missing
  // attribute otherwise.
  return st.HasValues(id, attr) ? DERR_NO_SUCH_VALUE : DERR_NO_SUCH_ATTRIBUTE;
}

int CreateObject(TreeStore& st, int64_t parent, const std::string& rdn, const std::string& naming,
                 const std::vector<std::string>& classes, int64_t& newId) {
  ParentOfNew below;
  // A missing class is told before a missing parent.
  if (!ReadParent(st, parent, below)) below.row.id = -1;
  return CreateObjectBelow(st, below, rdn, naming, classes, newId);
}

bool ReadParent(TreeStore& st, int64_t id, ParentOfNew& out) {
  if (!st.Get(id, out.row)) return false;
  out.rpath = st.RPath(id);
  return true;
}

int CreateObjectBelow(TreeStore& st, const ParentOfNew& parent, const std::string& rdn,
                      const std::string& naming, const std::vector<std::string>& classes, int64_t& newId,
                      MadeValueKeys* made) {
  const Schema& schema = st.SchemaOf();
  if (classes.empty()) return DERR_MISSING_MANDATORY;
  const ClassDef* base = nullptr;
  std::vector<const ClassDef*> aux;
  for (const auto& name : classes) {
    const ClassDef* c = schema.Class(name);
    if (!c) return DERR_NO_SUCH_CLASS;
    if (c->auxiliary) {
      aux.push_back(c);
      continue;
    }
    // The base class is the one with the longest chain; on a tie the first one named stays.
    // Auxiliary classes are kept aside.
    if (!base || schema.Chain(*c).size() > schema.Chain(*base).size()) base = c;
  }
  if (!base) return DERR_NOT_EFFECTIVE_CLASS;
  if (!base->effective) return DERR_NOT_EFFECTIVE_CLASS;
  // The parent is checked only after the classes, and for the root containment is asked of
  // "[Root]".
  if (parent.row.id < 0) return DERR_NO_SUCH_ENTRY;
  const int64_t parentId = parent.row.id;
  if (!schema.MayContain(parentId == kRootId ? "[Root]" : parent.row.cls, *base))
    return DERR_ILLEGAL_CONTAINMENT;
  if (rdn.empty() || rdn.size() > kMaxDN) return DERR_ILLEGAL_DS_NAME;

  const AttrDef* namingAttr = schema.Attr(naming.empty() ? base->naming : naming);
  if (!namingAttr) namingAttr = schema.Attr(base->naming);
  if (!namingAttr) return DERR_ILLEGAL_ATTRIBUTE;
  // The classes of the base class's chain need no rows where the store implies them.
  const bool chainStored = !st.MayImplyChains();
  newId = st.AddObject(parentId, parent.rpath, rdn, namingAttr->name, base->name, chainStored);
  if (newId == 0) return DERR_ENTRY_ALREADY_EXISTS;

  const AttrDef* classAttr = schema.Attr("Object Class");
  std::vector<const ClassDef*> all = schema.Chain(*base);
  const size_t chainSize = all.size();
  all.insert(all.end(), aux.begin(), aux.end());
  // The new object holds no values yet: a class named twice is the only duplicate.
  std::vector<Value> classValues;
  size_t impliedValues = 0;  // the first ones, not stored
  for (size_t i = 0; i < all.size(); ++i) {
    // A class already earlier in the list (chain first, then auxiliaries) is skipped, compared by
    // its definition pointer.
    if (std::find(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(i), all[i]) !=
        all.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    Value v;
    v.syntax = SYN_CLASS_NAME;
    v.texts = {all[i]->name};
    classValues.push_back(std::move(v));
    // The chain's values come first, so the implied ones are a leading run: a chain of three plus
    // one auxiliary gives impliedValues 3, and only the auxiliary and naming rows are stored.
    if (!chainStored && i < chainSize) impliedValues = classValues.size();
  }
  Value nv;
  ValueFromText(namingAttr->syntax, rdn, nv);
  // Only the class values are there to clash with.
  const bool namingIsClass = namingAttr == classAttr;
  if (!namingIsClass && nv.syntax != namingAttr->syntax) return DERR_SYNTAX_VIOLATION;
  std::vector<TreeStore::NewValue> rows;
  std::vector<ValueKeys> keys;  // of rows
  // The rows point into keys, so its room is reserved up front; growing it would leave those
  // pointers dangling.
  keys.reserve(classValues.size() + 1);
  for (const Value& v : classValues) {
    keys.push_back(KeysOf(v));
    rows.push_back({classAttr, &v, &keys.back()});
  }
  if (!namingIsClass) {
    keys.push_back(KeysOf(nv));
    rows.push_back({namingAttr, &nv, &keys.back()});
  }
  st.AddValues(newId, {rows.begin() + static_cast<std::ptrdiff_t>(impliedValues), rows.end()});
  // A naming value that is a class goes through AddValueChecked, so one already among the class
  // values is accepted without a second row.
  int rc = namingIsClass ? AddValueChecked(st, newId, *namingAttr, nv) : 0;
  if (rc && rc != DERR_DUPLICATE_VALUE) return rc;
  if (made) {
    made->clear();
    // made lists every row built, implied ones included, and the naming class value only when it
    // was added.
    for (const TreeStore::NewValue& row : rows) made->emplace_back(row.attr->name, row.keys->norm);
    if (namingIsClass && rc == 0) made->emplace_back(namingAttr->name, KeysOf(nv).norm);
  }
  return 0;
}

// True for an object whose container chain up to the root is only domain
// components (dc=example,dc=com): together they are the top of the tree.
bool IsDomainTop(TreeStore& st, int64_t id) {
  if (id == kRootId) return false;
  for (const ObjectRow& row : st.Ancestry(id))
    if (Lower(row.naming) != "dc") return false;
  return true;
}

bool IsSupervisor(TreeStore& st, int64_t userId) {
  ObjectRow user;
  if (userId <= 0 || !st.Get(userId, user)) return false;
  ObjectRow parent;
  // An "admin" in any case is a supervisor when its container sits directly below the root or
  // heads a domain-component top; an "admin" directly below the root is not.
  if (Lower(user.rdn) == "admin" && user.parent != kRootId && st.Get(user.parent, parent) &&
      (parent.parent == kRootId || IsDomainTop(st, user.parent)))
    return true;
  // Otherwise, being security-equal to any object directly below the root is enough.
  for (const auto& sv : st.Values(userId, "Security Equals")) {
    ObjectRow target;
    if (sv.value.ref && st.Get(sv.value.ref, target) && target.parent == kRootId) return true;
  }
  return false;
}

int CheckLogin(TreeStore& st, int64_t id, const std::string& password, int64_t& userOut) {
  // An alias logs in as its target.
  userOut = DerefAlias(st, id);
  auto hash = st.Values(userOut, "Password Hash");
  if (hash.empty() || hash[0].value.texts.empty()) return DERR_FAILED_AUTHENTICATION;
  // A non-zero first number in any Login Disabled value refuses the login; only the first hash
  // value is checked, and every failure returns the same code.
  for (const auto& d : st.Values(userOut, "Login Disabled"))
    if (!d.value.nums.empty() && d.value.nums[0]) return DERR_FAILED_AUTHENTICATION;
  return CheckPassword(password, hash[0].value.texts[0]) ? 0 : DERR_FAILED_AUTHENTICATION;
}

int ChangeSecurityEquals(TreeStore& st, int64_t object, int64_t equalTo, bool add) {
  const Schema& schema = st.SchemaOf();
  const AttrDef* se = schema.Attr("Security Equals");
  const AttrDef* etm = schema.Attr("Equivalent To Me");
  // a points to equalTo for the object's Security Equals, and b points back to the object for
  // equalTo's Equivalent To Me.
  Value a{SYN_DIST_NAME, {""}, {}, equalTo};
  Value b{SYN_DIST_NAME, {""}, {}, object};
  int rc = add ? AddValueChecked(st, object, *se, a) : RemoveValueChecked(st, object, *se, a);
  // Granting an equivalence that is there already is no failure: callers may
  // grant the same one again and again.
  if (add && rc == DERR_DUPLICATE_VALUE) rc = 0;
  if (rc) return rc;
  int back = add ? AddValueChecked(st, equalTo, *etm, b) : RemoveValueChecked(st, equalTo, *etm, b);
  // Once the object's side has changed, a back link that is already present or already gone is no
  // failure; other back errors are returned.
  if (back == DERR_DUPLICATE_VALUE || back == DERR_NO_SUCH_VALUE || back == DERR_NO_SUCH_ATTRIBUTE) back = 0;
  return back;
}

}  // namespace dirclient
