// DirSearch: the filter becomes one SQL condition, the scope a range of the
// objects' paths, so a search is one query however large the tree.

#include "platform/client/ApiAccess.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientTest.h"
#include "platform/client/Filter.h"
#include "platform/client/Iterations.h"

using namespace dirclient;

namespace {

constexpr const char* kSelect = "SELECT o.id, o.parent, o.rdn, o.naming, o.class, o.mtime FROM objects o WHERE ";

// The objects of a scope: the base, its children, or its whole subtree.
std::string ScopeSql(TreeStore& store, int64_t base, uint32_t scope, std::vector<std::string>& blobs) {
  if (scope == scopeBase) return base == kRootId ? "0" : "o.id = " + std::to_string(base);
  if (scope == scopeOne) return "o.parent = " + std::to_string(base);
  if (base == kRootId) return "1";
  // A path ends with a separator byte below every name byte: the subtree is
  // every path from the base's own up to the same with that byte raised.
  std::string low = store.RPath(base);
  std::string high = low;
  high.back() = static_cast<char>(high.back() + 1);
  blobs = {low, high};
  return "o.rpath >= ? AND o.rpath < ?";
}

// Up to this many objects in a scope, a filter's values are looked up object
// by object (a unit of a big tree: each of its objects costs one look-up per
// condition, however many objects of the whole tree the values have); above
// it, the search starts from the values the filter matches.
int perObjectScope = 5000;

ValueTest ValueTestFor(TreeStore& store, int64_t base, uint32_t scope, const std::vector<std::string>& blobs) {
  if (scope == scopeBase) return ValueTest::kPerObject;
  // Indexes without the object (formats 1 and 2) would be walked for each
  // object, not looked up.
  if ((scope == scopeSubtree && base == kRootId) || perObjectScope <= 0 || !store.SearchIndexesHoldObject())
    return ValueTest::kFromValues;
  const std::string limit = " LIMIT " + std::to_string(perObjectScope + 1) + ")";
  Stmt count(store.Database(), scope == scopeOne ? "SELECT count(*) FROM (SELECT 1 FROM objects WHERE parent=?" + limit
                                                 : "SELECT count(*) FROM (SELECT 1 FROM objects WHERE rpath >= ? AND "
                                                   "rpath < ?" + limit);
  if (scope == scopeOne)
    count.Bind(1, base);
  else
    count.BindBlob(1, blobs[0]).BindBlob(2, blobs[1]);
  count.Step();
  return count.Int(0) <= perObjectScope ? ValueTest::kPerObject : ValueTest::kFromValues;
}

int32_t FilterOf(TreeStore& store, PDirBuf filter, const std::string& nameContext, ValueTest test,
                 SqlCondition& out) {
  if (!ValidBuffer(filter)) return DERR_INVALID_HANDLE;
  if (!filter->initialized || filter->operation != dsopFilter) return DERR_INVALID_REQUEST;
  if (!filter->hasFilter) {
    out.sql = "1";
    return 0;
  }
  std::unique_ptr<FilterNode> node;
  if (int rc = ParseFilter(filter->filter, node)) return rc;
  return BuildCondition(store, *node, nameContext, out, test);
}

// Attributes asked for by name in a dsopSearch buffer.
int32_t AskedAttrs(const Schema& schema, PDirBuf attrNames, std::vector<const AttrDef*>& out) {
  if (!attrNames) return 0;
  if (!ValidBuffer(attrNames)) return DERR_INVALID_HANDLE;
  if (!attrNames->initialized || attrNames->operation != dsopSearch) return DERR_INVALID_REQUEST;
  for (const auto& item : attrNames->items) {
    const AttrDef* def = schema.Attr(item.name);
    if (def && !def->hidden) out.push_back(def);
  }
  return 0;
}

int32_t BuildSearch(const CallScope& s, int64_t base, uint32_t scope, PDirBuf filter, uint32_t infoType,
                    uint32_t allAttrs, PDirBuf attrNames, int32_t* countSearched, Pending& p) {
  std::vector<std::string> blobs;
  const std::string scopeSql = ScopeSql(*s.store, base, scope, blobs);
  SqlCondition cond;
  const ValueTest test = ValueTestFor(*s.store, base, scope, blobs);
  if (int32_t rc = FilterOf(*s.store, filter, s.context->nameContext, test, cond)) return rc;
  std::vector<const AttrDef*> asked;
  if (int32_t rc = AskedAttrs(s.store->SchemaOf(), attrNames, asked)) return rc;
  std::string sql = kSelect + scopeSql + " AND (" + cond.sql + ") ORDER BY o.rpath";
  Stmt q(s.store->Database(), sql);
  int i = 1;
  for (const auto& b : blobs) q.BindBlob(i++, b);
  for (const auto& arg : cond.args) {
    if (std::holds_alternative<int64_t>(arg))
      q.Bind(i++, std::get<int64_t>(arg));
    else
      q.Bind(i++, std::get<std::string>(arg));
  }
  std::vector<ObjectRow> rows;
  while (q.Step())
    rows.push_back(ObjectRow{q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5)});
  p.kind = ReplyKind::Objects;
  NameCache names = ReplyNames(s);
  bool withValues = infoType == infoNamesValues;
  // A reply object is some 200 bytes: growing the vector step by step would
  // move every one of them again and again.
  p.objects.reserve(p.objects.size() + rows.size());
  for (const auto& row : rows) {
    ReplyObject o{names.OfRow(row), EntryInfoOf(*s.store, row), {}};
    if (allAttrs && asked.empty()) o.attrs = AllAttrs(s, names, row.id, withValues);
    for (const AttrDef* def : asked) {
      auto values = s.store->Values(row.id, def->name);
      if (values.empty()) continue;
      if (!withValues) values.clear();
      o.attrs.push_back(ReplyAttrOf(names, *def, std::move(values)));
    }
    p.objects.push_back(std::move(o));
  }
  if (countSearched) *countSearched = static_cast<int32_t>(rows.size());
  return 0;
}

}  // namespace

NWResult DirSearch(TDirContext ctx, const char* base, uint32_t scope, uint32_t, PDirBuf filter, uint32_t infoType,
                   uint32_t allAttrs, PDirBuf attrNames, TIterHandle* iter, int32_t, int32_t* countObjectsSearched,
                   PDirBuf reply) {
  DIR_ENTER("DirSearch");
  return Guarded([&]() -> int32_t {
    if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
    reply->reply = ReplyData{};
    CallScope s;
    if (int32_t rc = OpenScope(ctx, s)) return rc;
    if (scope > scopeSubtree) return DERR_INVALID_REQUEST;
    return Iterate(dsopSearch, iter, reply, [&](Pending& p) -> int32_t {
      ReadTransaction snapshot(s.store->Database());
      int64_t id = 0;
      if (int32_t rc = ObjectOf(s, base, id)) return rc;
      return BuildSearch(s, id, scope, filter, infoType, allAttrs, attrNames, countObjectsSearched, p);
    });
  });
}

int DirClientSetPerObjectScope(int limit) {
  const int before = perObjectScope;
  perObjectScope = limit;
  return before;
}
