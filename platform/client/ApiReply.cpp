// Reading a reply: counts, then items one by one. Each reply keeps its own
// cursors; reading past the last item answers DERR_NO_MORE_REPLY_ITEMS, and a
// reply that an operation failed to fill answers that operation's code, so a
// caller that reads it anyway sees the failure.
#include <cstring>

#include "platform/client/DirClient.h"
#include "platform/client/State.h"

using namespace dirclient;

namespace {

// The reply of buf, when ctx and buf are valid and it holds a result of kind.
int32_t ReplyOf(TDirContext ctx, PDirBuf buf, ReplyKind kind, ReplyData*& out) {
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(buf)) return DERR_INVALID_HANDLE;
  // On a reply of the wrong kind, the failure code of the operation that filled it wins. If there
  // is none, the caller asked for the wrong kind and gets DERR_INVALID_REQUEST.
  if (buf->reply.kind != kind) return buf->reply.failure ? buf->reply.failure : DERR_INVALID_REQUEST;
  out = &buf->reply;
  return 0;
}

// The attributes being read: those of the reply, or of the last object read.
std::vector<ReplyAttr>* CurrentAttrs(ReplyData& r) {
  // current is set lazily. For a read reply it points at the reply's own attrs on first use. For
  // an object reply it stays null until DirReplyNextObject points it at that object's attrs.
  if (!r.current && r.kind == ReplyKind::Attrs) r.current = &r.attrs;
  return r.current;
}

int32_t CurrentValue(TDirContext ctx, PDirBuf reply, uint32_t syntax, const Value*& v) {
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  ReplyData& r = reply->reply;
  // currentAttr is set only by DirReplyNextAttr, and DirReplyNextObject clears it. Until an
  // attribute is taken, no value can be read.
  if (!r.currentAttr) return DERR_NO_MORE_REPLY_ITEMS;
  if (r.value >= r.currentAttr->values.size()) return DERR_NO_MORE_REPLY_ITEMS;
  // The caller's syntax must equal the attribute's. A mismatch fails without moving the value
  // cursor.
  if (syntax != r.currentAttr->syntax) return DERR_SYNTAX_VIOLATION;
  v = &r.currentAttr->values[r.value];
  return 0;
}

int32_t CountOf(size_t n, uint32_t* count) {
  if (!count) return DERR_INVALID_HANDLE;
  *count = static_cast<uint32_t>(n);
  return 0;
}

// The next class or attribute definition: its schema name and its record.
template <class Item, class Record>
int32_t TakeDefinition(const std::vector<Item>& items, size_t& cursor, char* name, Record* out,
                       Record Item::*record) {
  if (cursor >= items.size()) return DERR_NO_MORE_REPLY_ITEMS;
  const Item& item = items[cursor];
  if (name)
    if (int32_t rc = CopyOut(item.name, name, kMaxSchemaName + 1)) return rc;
  // The cursor moves only after the name was copied, so a CopyOut failure leaves the same
  // definition to be taken again. name must hold kMaxSchemaName + 1 bytes.
  ++cursor;
  if (out) *out = item.*record;
  return 0;
}

}  // namespace

NWResult DirReplyAttrCount(TDirContext ctx, PDirBuf reply, uint32_t* count) {
  DIR_ENTER("DirReplyAttrCount");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  ReplyData& r = reply->reply;
  // An attribute-definition reply is counted directly, before any failure check. Any other reply
  // returns its failure first. An object reply with no object taken yet gives
  // DERR_NO_MORE_REPLY_ITEMS, because current is still null.
  if (r.kind == ReplyKind::AttrDefs) return CountOf(r.attrs.size(), count);
  std::vector<ReplyAttr>* attrs = CurrentAttrs(r);
  if (r.failure) return r.failure;
  if (!attrs) return r.kind == ReplyKind::Objects ? DERR_NO_MORE_REPLY_ITEMS : DERR_INVALID_REQUEST;
  return CountOf(attrs->size(), count);
}

NWResult DirReplyNextAttr(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize, uint32_t* valueCount,
                          uint32_t* syntax) {
  DIR_ENTER("DirReplyNextAttr");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  ReplyData& r = reply->reply;
  std::vector<ReplyAttr>* attrs = CurrentAttrs(r);
  if (r.failure) return r.failure;
  if (!attrs) return DERR_INVALID_REQUEST;
  // r.attr is one cursor over whichever attribute list is current, and DirReplyNextObject resets
  // it to 0. A failed name copy leaves it unmoved.
  if (r.attr >= attrs->size()) return DERR_NO_MORE_REPLY_ITEMS;
  ReplyAttr& a = (*attrs)[r.attr];
  if (name)
    if (int32_t rc = CopyOut(a.name, name, nameSize)) return rc;
  ++r.attr;
  r.currentAttr = &a;
  // Taking an attribute restarts its values at the first, so they are read in order by
  // DirReplyNextValue.
  r.value = 0;
  if (valueCount) *valueCount = static_cast<uint32_t>(a.values.size());
  if (syntax) *syntax = a.syntax;
  return 0;
}

NWResult DirReplyValueSize(TDirContext ctx, PDirBuf reply, uint32_t syntax, uint32_t* size) {
  DIR_ENTER("DirReplyValueSize");
  const Value* v = nullptr;
  if (int32_t rc = CurrentValue(ctx, reply, syntax, v)) return rc;
  if (!size) return DERR_INVALID_HANDLE;
  *size = static_cast<uint32_t>(RecordSize(*v));
  return 0;
}

NWResult DirReplyNextValue(TDirContext ctx, PDirBuf reply, uint32_t syntax, void* value, size_t valueSize) {
  DIR_ENTER("DirReplyNextValue");
  const Value* v = nullptr;
  if (int32_t rc = CurrentValue(ctx, reply, syntax, v)) return rc;
  if (!value) return DERR_INVALID_HANDLE;
  if (!WriteRecord(*v, value, valueSize)) return DERR_BUFFER_TOO_SMALL;
  // The cursor advances only after WriteRecord succeeds, so after DERR_BUFFER_TOO_SMALL the same
  // value can be read again with a bigger buffer.
  ++reply->reply.value;
  return 0;
}

NWResult DirReplyObjectCount(TDirContext ctx, PDirBuf reply, uint32_t* count) {
  DIR_ENTER("DirReplyObjectCount");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::Objects, r)) return rc;
  return CountOf(r->objects.size(), count);
}

NWResult DirReplyNextObject(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize, uint32_t* attrCount,
                            TDirEntryInfo* info) {
  DIR_ENTER("DirReplyNextObject");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::Objects, r)) return rc;
  if (r->object >= r->objects.size()) return DERR_NO_MORE_REPLY_ITEMS;
  ReplyObject& o = r->objects[r->object];
  if (name)
    if (int32_t rc = CopyOut(o.name, name, nameSize)) return rc;
  ++r->object;
  // Taking an object makes its attributes the current list and resets the attribute and value
  // cursors, so DirReplyNextAttr then walks this object's attributes from its first.
  r->current = &o.attrs;
  r->currentAttr = nullptr;
  r->attr = 0;
  r->value = 0;
  if (attrCount) *attrCount = static_cast<uint32_t>(o.attrs.size());
  if (info) *info = o.info;
  return 0;
}

NWResult DirReplyClassDefCount(TDirContext ctx, PDirBuf reply, uint32_t* count) {
  DIR_ENTER("DirReplyClassDefCount");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::ClassDefs, r)) return rc;
  return CountOf(r->classes.size(), count);
}

NWResult DirReplyNextClassDef(TDirContext ctx, PDirBuf reply, char* name, TDirClassDefInfo* info) {
  DIR_ENTER("DirReplyNextClassDef");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::ClassDefs, r)) return rc;
  return TakeDefinition(r->classes, r->cls, name, info, &ReplyClass::info);
}

NWResult DirReplyNextAttrDef(TDirContext ctx, PDirBuf reply, char* name, TDirAttrDefInfo* info) {
  DIR_ENTER("DirReplyNextAttrDef");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::AttrDefs, r)) return rc;
  // An attribute-definition reply reuses r.attr, the same cursor that attribute reading uses, over
  // r.attrs.
  return TakeDefinition(r->attrs, r->attr, name, info, &ReplyAttr::def);
}

NWResult DirReplyClassNameCount(TDirContext ctx, PDirBuf reply, uint32_t* count) {
  DIR_ENTER("DirReplyClassNameCount");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::ClassNames, r)) return rc;
  return CountOf(r->names.size(), count);
}

NWResult DirReplyNextClassName(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize) {
  DIR_ENTER("DirReplyNextClassName");
  ReplyData* r = nullptr;
  if (int32_t rc = ReplyOf(ctx, reply, ReplyKind::ClassNames, r)) return rc;
  if (r->name >= r->names.size()) return DERR_NO_MORE_REPLY_ITEMS;
  if (name)
    if (int32_t rc = CopyOut(r->names[r->name], name, nameSize)) return rc;
  // The name cursor advances only after a successful copy, so a buffer that is too small leaves
  // the same name to be read again.
  ++r->name;
  return 0;
}
