// Changes: creating objects, modifying values, security equivalences. Each
// request is one transaction, so a refused step leaves the tree as it was;
// only the tree's supervisors may change it. A change set holds several
// requests in one transaction, each of them a savepoint inside it.
#include <cstring>

#include "platform/client/ApiAccess.h"
#include "platform/client/DirClient.h"
#include "platform/client/Names.h"

using namespace dirclient;

namespace {

// A change request of op in buf, and the scope of a supervisor of ctx's tree.
int32_t BeginChange(TDirContext ctx, PDirBuf request, uint32_t op, CallScope& s) {
  if (int32_t rc = OpenScope(ctx, s)) return rc;
  // SQLite ends a transaction itself after some failures (I/O, a full disk):
  // what follows must not be kept on its own, outside the change set.
  TreeStore* set = TheState().changeSet;
  if (set == s.store && sqlite3_get_autocommit(set->Database().Raw()) != 0)
    return StoreFailure("the change set on " + set->Database().Path() +
                        " was ended by a failure of the store");
  if (request) {
    if (!ValidBuffer(request)) return DERR_INVALID_HANDLE;
    if (!request->initialized || request->operation != op) return DERR_INVALID_REQUEST;
  }
  return CheckWriteRights(s);
}

// The naming type written before the leaf ("CN" of "CN=joe.O=corp"), or "".
std::string LeafNamingType(const std::string& name) {
  size_t end = 0;
  while (end < name.size() && name[end] != '.') end += name[end] == '\\' ? 2 : 1;
  std::string leaf = name.substr(0, std::min(end, name.size()));
  size_t eq = leaf.find('=');
  return eq == std::string::npos || leaf.find('\\') < eq ? "" : leaf.substr(0, eq);
}

// The parent of a new object and its own name part.
int32_t SplitNewName(const CallScope& s, const char* object, int64_t& parent, std::string& rdn, std::string& naming) {
  if (!object) return DERR_INVALID_HANDLE;
  size_t n = strnlen(object, kMaxDN + 1);
  if (n > kMaxDN) return DERR_ILLEGAL_DS_NAME;
  std::string name(object, n);
  DottedName parsed;
  if (int rc = ParseDotted(name, parsed)) return rc;
  if (parsed.root || parsed.parts.empty()) return DERR_ILLEGAL_DS_NAME;
  rdn = parsed.parts.front();
  naming = LeafNamingType(name);
  std::string parentName;
  for (size_t i = 1; i < parsed.parts.size(); ++i) parentName += (i > 1 ? "." : "") + EscapeDottedPart(parsed.parts[i]);
  if (parsed.parts.size() == 1) {
    parentName = parsed.absolute ? "[Root]" : s.context->nameContext;
  } else if (parsed.absolute) {
    parentName = "." + parentName;
  }
  return ResolveName(*s.store, parentName, s.context->nameContext, parent);
}

int32_t BindValue(const CallScope& s, Value& v) {
  return BindValueNames(*s.store, v, NameInput{false, s.context->nameContext});
}

// The schema definition of a changed attribute: unknown or hidden ones may not be written.
int32_t WritableAttr(const CallScope& s, const std::string& name, const AttrDef*& def) {
  def = s.store->SchemaOf().Attr(name);
  if (!def || def->hidden) return DERR_ILLEGAL_ATTRIBUTE;
  if (def->readOnly) return DERR_NO_ACCESS;
  return 0;
}

int32_t AddObjectValues(const CallScope& s, int64_t id, PDirBuf request) {
  const AttrDef* attr = nullptr;
  for (auto& item : request->items) {
    if (item.kind == RequestItem::AttrName) {
      if (int32_t rc = WritableAttr(s, item.name, attr)) return rc;
      continue;
    }
    if (!attr) return DERR_INVALID_REQUEST;
    Value v = item.value;
    if (int32_t rc = BindValue(s, v)) return rc;
    int32_t rc = AddValueChecked(*s.store, id, *attr, v);
    // The class and naming values are there already from the creation.
    if (rc && rc != DERR_DUPLICATE_VALUE) return rc;
  }
  return 0;
}

int32_t ApplyChange(const CallScope& s, int64_t id, const RequestItem& item) {
  const AttrDef* attr = nullptr;
  if (int32_t rc = WritableAttr(s, item.name, attr)) return rc;
  TreeStore& store = *s.store;
  switch (item.change) {
    case chgAddAttr:
      return 0;  // an attribute exists by its values
    case chgClearAttr:
      store.ClearAttr(id, *attr);
      return 0;
    case chgRemoveAttr:
      if (!store.HasValues(id, *attr)) return DERR_NO_SUCH_ATTRIBUTE;
      store.ClearAttr(id, *attr);
      return 0;
    case chgAddValue:
    case chgRemoveValue: {
      Value v = item.value;
      if (v.syntax != attr->syntax) return DERR_SYNTAX_VIOLATION;
      if (int32_t rc = BindValue(s, v)) return item.change == chgRemoveValue ? DERR_NO_SUCH_VALUE : rc;
      return item.change == chgAddValue ? AddValueChecked(store, id, *attr, v) : RemoveValueChecked(store, id, *attr, v);
    }
    default:
      return DERR_INVALID_REQUEST;
  }
}

int32_t ChangeEquivalence(TDirContext ctx, const char* object, const char* other, bool add) {
  CallScope s;
  if (int32_t rc = BeginChange(ctx, nullptr, 0, s)) return rc;
  int64_t a = 0, b = 0;
  if (int32_t rc = ObjectOf(s, object, a)) return rc;
  if (int32_t rc = ObjectOf(s, other, b)) return rc;
  if (a == kRootId || b == kRootId) return DERR_ILLEGAL_DS_NAME;
  Transaction t(s.store->Database());
  if (int32_t rc = ChangeSecurityEquals(*s.store, a, b, add)) return rc;
  s.store->Touch(a);
  t.Commit();
  NoteChangeOf(s, a);
  return 0;
}

}  // namespace

NWResult DirAddObject(TDirContext ctx, const char* object, TIterHandle* iter, uint32_t, PDirBuf request) {
  DIR_ENTER("DirAddObject");
  return Guarded([&]() -> int32_t {
    CallScope s;
    if (!request) return DERR_INVALID_HANDLE;
    if (int32_t rc = BeginChange(ctx, request, dsopAddObject, s)) return rc;
    int64_t parent = 0;
    std::string rdn, naming;
    if (int32_t rc = SplitNewName(s, object, parent, rdn, naming)) return rc;
    std::vector<std::string> classes;
    bool inClass = false;
    for (const auto& item : request->items) {
      if (item.kind == RequestItem::AttrName) {
        const AttrDef* def = s.store->SchemaOf().Attr(item.name);
        inClass = def && def->name == "Object Class";
      } else if (inClass && !item.value.texts.empty()) {
        classes.push_back(item.value.texts[0]);
      }
    }
    Transaction t(s.store->Database());
    int64_t id = 0;
    if (int32_t rc = CreateObject(*s.store, parent, rdn, naming, classes, id)) return rc;
    if (int32_t rc = AddObjectValues(s, id, request)) return rc;
    t.Commit();
    if (iter) *iter = -1;
    return 0;
  });
}

NWResult DirModifyObject(TDirContext ctx, const char* object, TIterHandle* iter, uint32_t, PDirBuf request) {
  DIR_ENTER("DirModifyObject");
  return Guarded([&]() -> int32_t {
    CallScope s;
    if (!request) return DERR_INVALID_HANDLE;
    if (int32_t rc = BeginChange(ctx, request, dsopModify, s)) return rc;
    int64_t id = 0;
    if (int32_t rc = ObjectOf(s, object, id)) return rc;
    if (id == kRootId) return DERR_NO_ACCESS;
    Transaction t(s.store->Database());
    for (const auto& item : request->items)
      if (int32_t rc = ApplyChange(s, id, item)) return rc;
    s.store->Touch(id);
    t.Commit();
    NoteChangeOf(s, id);
    if (iter) *iter = -1;
    return 0;
  });
}

NWResult DirAddSecurityEquals(TDirContext ctx, const char* object, const char* equalTo) {
  DIR_ENTER("DirAddSecurityEquals");
  return Guarded([&] { return ChangeEquivalence(ctx, object, equalTo, true); });
}

NWResult DirRemoveSecurityEquals(TDirContext ctx, const char* object, const char* equalFrom) {
  DIR_ENTER("DirRemoveSecurityEquals");
  return Guarded([&] { return ChangeEquivalence(ctx, object, equalFrom, false); });
}

NWResult DirBeginChangeSet(TDirContext ctx) {
  DIR_ENTER("DirBeginChangeSet");
  return Guarded([&]() -> int32_t {
    if (st_.changeSet) return DERR_INVALID_REQUEST;
    CallScope s;
    if (int32_t rc = OpenScope(ctx, s)) return rc;
    // Checked before the lock is taken: other programs go on writing meanwhile.
    Db& db = s.store->Database();
    db.BeforeWrite();
    db.Exec("BEGIN IMMEDIATE");
    try {
      db.CheckSameFile();
    } catch (...) {
      sqlite3_exec(db.Raw(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    st_.changeSet = s.store;
    return 0;
  });
}

NWResult DirEndChangeSet(TDirContext ctx, uint32_t commit) {
  DIR_ENTER("DirEndChangeSet");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  TreeStore* store = st_.changeSet;
  if (!store) return DERR_INVALID_REQUEST;
  st_.changeSet = nullptr;
  return Guarded([&]() -> int32_t {
    Db& db = store->Database();
    if (!commit) {
      if (sqlite3_get_autocommit(db.Raw()) == 0) db.Exec("ROLLBACK");
      return 0;
    }
    try {
      db.Exec("COMMIT");
    } catch (const SqlError&) {
      // A failed commit may leave the transaction open: nothing of it stays.
      if (sqlite3_get_autocommit(db.Raw()) == 0)
        sqlite3_exec(db.Raw(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return 0;
  });
}
