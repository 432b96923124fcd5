// Reading objects and the schema: values, entry records, listings, class and
// attribute definitions. Everyone may read; hidden attributes are never given.
#include <cstring>
#include <map>

#include "platform/client/ApiAccess.h"
#include "platform/client/DirClient.h"
#include "platform/client/Iterations.h"

using namespace dirclient;

namespace {

// The attributes asked for in a read request (schema definitions, in request order).
int32_t AskedAttrs(const Schema& schema, PDirBuf request, std::vector<const AttrDef*>& out) {
  // Only a valid buffer initialized for dsopRead is accepted; a buffer built for another operation
  // fails with DERR_INVALID_REQUEST.
  if (!ValidBuffer(request)) return DERR_INVALID_HANDLE;
  if (!request->initialized || request->operation != dsopRead) return DERR_INVALID_REQUEST;
  for (const auto& item : request->items) {
    // Only attribute-name items count. Names the schema does not know, or marks hidden, are
    // dropped without error, so out can be shorter than the request.
    if (item.kind != RequestItem::AttrName) continue;
    const AttrDef* def = schema.Attr(item.name);
    if (def && !def->hidden) out.push_back(def);
  }
  return 0;
}

// Without a request buffer, every visible attribute is given only when allAttrs is set; otherwise
// the reply stays empty and the call succeeds. With a request, the asked attributes are given in
// request order. Unless infoType is infoNamesValues, their values are cleared and only names and
// syntaxes remain.
int32_t BuildRead(const CallScope& s, int64_t id, uint32_t infoType, uint32_t allAttrs, PDirBuf request,
                  Pending& p) {
  p.kind = ReplyKind::Attrs;
  bool withValues = infoType == infoNamesValues;
  NameCache names = ReplyNames(s);
  if (!request) {
    if (allAttrs) p.attrs = AllAttrs(s, names, id, withValues);
    return 0;
  }
  std::vector<const AttrDef*> asked;
  if (int32_t rc = AskedAttrs(s.store->SchemaOf(), request, asked)) return rc;
  for (const AttrDef* def : asked) {
    auto values = s.store->Values(id, def->name);
    // An attribute with no values on this object is left out, not given as an empty entry.
    if (values.empty()) continue;
    if (!withValues) values.clear();
    p.attrs.push_back(ReplyAttrOf(names, *def, std::move(values)));
  }
  // Known names were asked, but none of them has values here. For example, asking for one
  // attribute the object lacks gives DERR_NO_SUCH_ATTRIBUTE, not an empty reply.
  if (p.attrs.empty() && !asked.empty()) return DERR_NO_SUCH_ATTRIBUTE;
  // The request has items, but every name was unknown or hidden, so this fails too. A request with
  // no items at all succeeds with no attributes.
  if (asked.empty() && !request->items.empty()) return DERR_NO_SUCH_ATTRIBUTE;
  return 0;
}

// Starts an operation that fills reply: a fresh reply, the scope of ctx.
int32_t Begin(TDirContext ctx, PDirBuf reply, CallScope& s) {
  // The reply is cleared before the scope is opened, so if OpenScope fails, no result of an
  // earlier call is left readable in it.
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  reply->reply = ReplyData{};
  return OpenScope(ctx, s);
}

// With containersOnly, a child is kept only if its entry flags have the container or
// container-alias bit set. operation is the tag under which Iterate records the iteration.
int32_t List(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply, bool containersOnly,
             uint32_t operation) {
  CallScope s;
  if (int32_t rc = Begin(ctx, reply, s)) return rc;
  return Iterate(operation, iter, reply, [&](Pending& p) -> int32_t {
    // The container is resolved and its children are read under one read transaction, so both come
    // from the same state of the store.
    ReadTransaction snapshot(s.store->Database());
    int64_t id = 0;
    if (int32_t rc = ObjectOf(s, container, id)) return rc;
    p.kind = ReplyKind::Objects;
    for (const auto& row : s.store->Children(id)) {
      TDirEntryInfo info = EntryInfoOf(*s.store, row);
      if (containersOnly && !(info.flags & (entryContainer | entryContainerAlias))) continue;
      p.objects.push_back(ReplyObject{ReplyLeafName(s, row), info, {}});
    }
    return 0;
  });
}

}  // namespace

// The object is resolved inside the callback given to Iterate, under the same read transaction
// that BuildRead reads its values in.
NWResult DirRead(TDirContext ctx, const char* object, uint32_t infoType, uint32_t allAttrs, PDirBuf request,
                 TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirRead");
  return Guarded([&]() -> int32_t {
    CallScope s;
    if (int32_t rc = Begin(ctx, reply, s)) return rc;
    return Iterate(dsopRead, iter, reply, [&](Pending& p) -> int32_t {
      ReadTransaction snapshot(s.store->Database());
      int64_t id = 0;
      if (int32_t rc = ObjectOf(s, object, id)) return rc;
      return BuildRead(s, id, infoType, allAttrs, request, p);
    });
  });
}

// No reply buffer or iteration is used here. Both outputs are optional, and nameOut must hold
// kMaxDN + 1 bytes, the limit given to CopyOut. An object that resolves but then has no row gives
// DERR_NO_SUCH_ENTRY.
NWResult DirReadEntryInfo(TDirContext ctx, const char* object, char* nameOut, TDirEntryInfo* info) {
  DIR_ENTER("DirReadEntryInfo");
  return Guarded([&]() -> int32_t {
    CallScope s;
    if (int32_t rc = OpenScope(ctx, s)) return rc;
    ReadTransaction snapshot(s.store->Database());
    int64_t id = 0;
    if (int32_t rc = ObjectOf(s, object, id)) return rc;
    ObjectRow row;
    if (!s.store->Get(id, row)) return DERR_NO_SUCH_ENTRY;
    if (nameOut)
      if (int32_t rc = CopyOut(ReplyName(s, id), nameOut, kMaxDN + 1)) return rc;
    if (info) *info = EntryInfoOf(*s.store, row);
    return 0;
  });
}

// Only the built-in schema is consulted, so just a known context is needed, not an open scope.
// strnlen bounds the read of attrName, and a name longer than kMaxSchemaName is refused before any
// lookup.
NWResult DirGetAttrSyntax(TDirContext ctx, const char* attrName, uint32_t* syntax) {
  DIR_ENTER("DirGetAttrSyntax");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!attrName || !syntax) return DERR_INVALID_HANDLE;
  size_t n = strnlen(attrName, kMaxSchemaName + 1);
  if (n > kMaxSchemaName) return DERR_ILLEGAL_ATTRIBUTE;
  const AttrDef* def = Schema::Builtin().Attr(std::string(attrName, n));
  if (!def || def->hidden) return DERR_ILLEGAL_ATTRIBUTE;
  *syntax = def->syntax;
  return 0;
}

NWResult DirList(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirList");
  return Guarded([&] { return List(ctx, container, iter, reply, false, dsopList); });
}

// The iteration is recorded as dsopSearch, not dsopList, so DirCloseIteration must be given
// dsopSearch to close it.
NWResult DirListContainers(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirListContainers");
  return Guarded([&] { return List(ctx, container, iter, reply, true, dsopSearch); });
}

NWResult DirListContainableClasses(TDirContext ctx, const char* container, TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirListContainableClasses");
  return Guarded([&]() -> int32_t {
    CallScope s;
    if (int32_t rc = Begin(ctx, reply, s)) return rc;
    return Iterate(dsopListContainable, iter, reply, [&](Pending& p) -> int32_t {
      int64_t id = 0;
      if (int32_t rc = ObjectOf(s, container, id)) return rc;
      ObjectRow row;
      if (!s.store->Get(id, row)) return DERR_NO_SUCH_ENTRY;
      const Schema& schema = s.store->SchemaOf();
      p.kind = ReplyKind::ClassNames;
      // The root is checked under the class name "[Root]", not its row's class. Only effective,
      // non-auxiliary classes the container may hold are listed, and an empty list fails with
      // DERR_ILLEGAL_CONTAINMENT.
      for (const ClassDef& c : schema.Classes())
        if (c.effective && !c.auxiliary && schema.MayContain(id == kRootId ? "[Root]" : row.cls, c))
          p.names.push_back(c.name);
      return p.names.empty() ? DERR_ILLEGAL_CONTAINMENT : 0;
    });
  });
}

// Definitions come from the built-in schema. The flags and syntax id of each record are filled
// only for infoDefs; otherwise each entry carries just a name and a syntax.
NWResult DirReadAttrDefs(TDirContext ctx, uint32_t infoType, uint32_t allAttrs, PDirBuf request,
                         TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirReadAttrDefs");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  reply->reply = ReplyData{};
  return Iterate(dsopReadAttrDefs, iter, reply, [&](Pending& p) -> int32_t {
    const Schema& schema = Schema::Builtin();
    p.kind = ReplyKind::AttrDefs;
    auto add = [&](const AttrDef& d) {
      ReplyAttr a;
      a.name = d.name;
      a.syntax = d.syntax;
      if (infoType == infoDefs) {
        a.def.attrFlags = d.Flags();
        a.def.syntaxId = d.syntax;
      }
      p.attrs.push_back(std::move(a));
    };
    // When allAttrs is set, the request buffer is not examined at all, even if it is invalid.
    if (allAttrs || !request) {
      for (const AttrDef& d : schema.Attrs())
        if (!d.hidden) add(d);
      return 0;
    }
    if (!ValidBuffer(request)) return DERR_INVALID_HANDLE;
    for (const auto& item : request->items) {
      const AttrDef* d = schema.Attr(item.name);
      // A single unknown or hidden name fails the whole call, unlike the read of values, which
      // drops such names.
      if (!d || d->hidden) return DERR_ILLEGAL_ATTRIBUTE;
      add(*d);
    }
    return 0;
  });
}

// Every class of the built-in schema is given, with no hidden filter. Class flags are filled only
// for infoClassDefs, and an unknown class name fails with DERR_NO_SUCH_CLASS.
NWResult DirReadClassDefs(TDirContext ctx, uint32_t infoType, uint32_t allClasses, PDirBuf request,
                          TIterHandle* iter, PDirBuf reply) {
  DIR_ENTER("DirReadClassDefs");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  reply->reply = ReplyData{};
  return Iterate(dsopReadClassDefs, iter, reply, [&](Pending& p) -> int32_t {
    const Schema& schema = Schema::Builtin();
    p.kind = ReplyKind::ClassDefs;
    auto add = [&](const ClassDef& c) {
      ReplyClass rc{c.name, {}};
      if (infoType == infoClassDefs) rc.info.classFlags = c.Flags();
      p.classes.push_back(std::move(rc));
    };
    if (allClasses || !request) {
      for (const ClassDef& c : schema.Classes()) add(c);
      return 0;
    }
    if (!ValidBuffer(request)) return DERR_INVALID_HANDLE;
    for (const auto& item : request->items) {
      const ClassDef* c = schema.Class(item.name);
      if (!c) return DERR_NO_SUCH_CLASS;
      add(*c);
    }
    return 0;
  });
}

NWResult DirCloseIteration(TDirContext ctx, TIterHandle iter, uint32_t operation) {
  DIR_ENTER("DirCloseIteration");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  auto it = st_.iterations.find(iter);
  if (it == st_.iterations.end()) return DERR_INVALID_ITERATION;
  // The operation given must match the one the iteration was recorded under. On a mismatch, the
  // iteration stays open.
  if (it->second.operation != operation) return DERR_INVALID_REQUEST;
  st_.iterations.erase(it);
  return 0;
}
