// Request and reply buffers, and filter cursors.
#include <cstring>

#include "platform/client/DirClient.h"
#include "platform/client/Filter.h"
#include "platform/client/State.h"

using namespace dirclient;

namespace {

// These are the only operations DirBufInit accepts; any other value gives DERR_INVALID_REQUEST.
bool KnownOperation(uint32_t op) {
  switch (op) {
    case dsopRead: case dsopList: case dsopSearch: case dsopAddObject: case dsopModify:
    case dsopReadAttrDefs: case dsopReadClassDefs: case dsopListContainable: case dsopFilter:
      return true;
    default:
      return false;
  }
}

// Adds an item to a request buffer prepared for one of ops.
int32_t PutItem(TDirContext ctx, PDirBuf buf, std::initializer_list<uint32_t> ops, RequestItem item) {
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(buf)) return DERR_INVALID_HANDLE;
  bool allowed = false;
  // The item is taken only if the buffer was initialized for one of the listed operations.
  for (uint32_t op : ops) allowed = allowed || (buf->initialized && buf->operation == op);
  if (!allowed) return DERR_INVALID_REQUEST;
  // Value items carry no name, so only named items are held to kMaxSchemaName.
  if (item.name.size() > kMaxSchemaName && item.kind != RequestItem::AttrValue) return DERR_ILLEGAL_ATTRIBUTE;
  // Space is only counted against buf->size, not written: the name, a terminator and 8 bytes, plus
  // the value's wire size for value items; an attribute name "CN" counts 2+1+8 = 11.
  size_t size = item.name.size() + 1 + 8 + (item.kind == RequestItem::AttrValue || item.kind == RequestItem::ChangeValue
                                                ? WireSize(item.value)
                                                : 0);
  // An item that does not fit changes nothing, so the buffer stays usable for smaller items.
  if (buf->used + size > buf->size) return DERR_INSUFFICIENT_BUFFER;
  buf->used += size;
  buf->items.push_back(std::move(item));
  return 0;
}

}  // namespace

NWResult DirBufAlloc(size_t size, PDirBuf* buf) {
  DIR_ENTER("DirBufAlloc");
  if (!buf) return DERR_INVALID_HANDLE;
  if (size < kDirBufMin || size > kDirBufMax) return DERR_INSUFFICIENT_BUFFER;
  auto* b = new DirBuffer;
  b->size = size;
  // Registering the pointer lets ValidBuffer and DirBufFree recognise the handle, and lets
  // ClientCallsTerm delete buffers left open.
  st_.buffers.insert(b);
  *buf = b;
  return 0;
}

NWResult DirBufFree(PDirBuf buf) {
  DIR_ENTER("DirBufFree");
  // Erasing first means an unknown or already freed pointer returns an error and is never deleted.
  if (!st_.buffers.erase(buf)) return DERR_INVALID_HANDLE;
  delete buf;
  return 0;
}

NWResult DirBufInit(TDirContext ctx, uint32_t operation, PDirBuf buf) {
  DIR_ENTER("DirBufInit");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(buf)) return DERR_INVALID_HANDLE;
  if (!KnownOperation(operation)) return DERR_INVALID_REQUEST;
  // The whole buffer is reset except its allocated size, so items, used space and any filter of an
  // earlier request are dropped.
  size_t size = buf->size;
  *buf = DirBuffer{};
  buf->size = size;
  buf->operation = operation;
  buf->initialized = true;
  return 0;
}

NWResult DirBufPutAttrName(TDirContext ctx, PDirBuf buf, const char* attrName) {
  DIR_ENTER("DirBufPutAttrName");
  if (!attrName) return DERR_INVALID_HANDLE;
  RequestItem item;
  item.kind = RequestItem::AttrName;
  // One character past kMaxSchemaName is kept so that PutItem's length check sees an overlong name
  // and rejects it.
  item.name = std::string(attrName, strnlen(attrName, kMaxSchemaName + 1));
  return PutItem(ctx, buf, {dsopRead, dsopSearch, dsopReadAttrDefs, dsopAddObject}, std::move(item));
}

NWResult DirBufPutClassName(TDirContext ctx, PDirBuf buf, const char* className) {
  DIR_ENTER("DirBufPutClassName");
  if (!className) return DERR_INVALID_HANDLE;
  RequestItem item;
  item.kind = RequestItem::ClassName;
  item.name = std::string(className, strnlen(className, kMaxSchemaName + 1));
  return PutItem(ctx, buf, {dsopReadClassDefs}, std::move(item));
}

NWResult DirBufPutAttrValue(TDirContext ctx, PDirBuf buf, uint32_t syntax, const void* value) {
  DIR_ENTER("DirBufPutAttrValue");
  RequestItem item;
  item.kind = RequestItem::AttrValue;
  // The value is converted before any handle is checked, so a syntax error is reported even for a
  // bad context or buffer.
  if (!ValueFromRecord(syntax, value, item.value).empty()) return DERR_SYNTAX_VIOLATION;
  // Only emptiness is checked: the item before may be of any kind.
  if (ValidBuffer(buf) && (buf->items.empty())) return DERR_INVALID_REQUEST;  // a value needs its attribute first
  return PutItem(ctx, buf, {dsopAddObject}, std::move(item));
}

NWResult DirBufPutChange(TDirContext ctx, PDirBuf buf, uint32_t change, const char* attrName) {
  DIR_ENTER("DirBufPutChange");
  if (!attrName) return DERR_INVALID_HANDLE;
  // Only the three whole-attribute changes are taken here; changes that carry a value go through
  // DirBufPutChangeValue.
  if (change != chgAddAttr && change != chgRemoveAttr && change != chgClearAttr) return DERR_INVALID_REQUEST;
  RequestItem item;
  item.kind = RequestItem::Change;
  item.change = change;
  item.name = std::string(attrName, strnlen(attrName, kMaxSchemaName + 1));
  return PutItem(ctx, buf, {dsopModify}, std::move(item));
}

NWResult DirBufPutChangeValue(TDirContext ctx, PDirBuf buf, uint32_t change, const char* attrName, uint32_t syntax,
                              const void* value) {
  DIR_ENTER("DirBufPutChangeValue");
  if (!attrName) return DERR_INVALID_HANDLE;
  if (change != chgAddValue && change != chgRemoveValue) return DERR_INVALID_REQUEST;
  RequestItem item;
  item.kind = RequestItem::ChangeValue;
  item.change = change;
  item.name = std::string(attrName, strnlen(attrName, kMaxSchemaName + 1));
  if (!ValueFromRecord(syntax, value, item.value).empty()) return DERR_SYNTAX_VIOLATION;
  return PutItem(ctx, buf, {dsopModify}, std::move(item));
}

NWResult DirBufPutFilter(TDirContext ctx, PDirBuf buf, PDirFilter filter, void*) {
  DIR_ENTER("DirBufPutFilter");
  if (!FindContext(ctx)) return DERR_INVALID_CONTEXT;
  if (!ValidBuffer(buf) || !filter || !st_.filters.count(filter)) return DERR_INVALID_HANDLE;
  // A buffer holds one filter and must have been initialized for dsopFilter.
  if (!buf->initialized || buf->operation != dsopFilter || buf->hasFilter) return DERR_INVALID_REQUEST;
  std::vector<FilterToken> tokens;
  for (const auto& raw : filter->tokens) {
    FilterToken t{raw.token, raw.syntax, {}};
    if (raw.value) {
      // Values of numeric syntaxes are read as 4 raw bytes; every other value is read as a C
      // string of at most kDirBufMax characters.
      bool number = raw.token == ftValue && (raw.syntax == SYN_BOOLEAN || raw.syntax == SYN_INTEGER ||
                                             raw.syntax == SYN_COUNTER || raw.syntax == SYN_TIME ||
                                             raw.syntax == SYN_INTERVAL);
      const char* p = static_cast<const char*>(raw.value);
      t.text = number ? std::string(p, 4) : std::string(p, strnlen(p, kDirBufMax));
    }
    tokens.push_back(std::move(t));
  }
  std::unique_ptr<FilterNode> parsed;
  // The parse only checks the tokens; the buffer keeps the tokens, not the parsed tree.
  if (int rc = ParseFilter(tokens, parsed)) return rc;
  size_t size = 0;
  // Each token counts its text plus 8 bytes: texts "CN" and "" count 10 + 8 = 18.
  for (const auto& t : tokens) size += t.text.size() + 8;
  // On any failure above, the filter stays registered and still belongs to the caller.
  if (size > buf->size) return DERR_INSUFFICIENT_BUFFER;
  buf->filter = std::move(tokens);
  buf->hasFilter = true;
  // The buffer holds the filter now; the cursor is used up.
  st_.filters.erase(filter);
  delete filter;
  return 0;
}

NWResult DirFilterCreate(PDirFilter* filter) {
  DIR_ENTER("DirFilterCreate");
  if (!filter) return DERR_INVALID_HANDLE;
  *filter = new DirFilter;
  st_.filters.insert(*filter);
  return 0;
}

NWResult DirFilterAddToken(PDirFilter filter, uint16_t token, const void* value, uint32_t syntax) {
  DIR_ENTER("DirFilterAddToken");
  if (!filter || !st_.filters.count(filter)) return DERR_INVALID_HANDLE;
  // Accepted tokens are those up to ftApprox and those from ftAttrName to ftBaseClass.
  bool known = token <= ftApprox || (token >= ftAttrName && token <= ftBaseClass);
  if (!known) return DERR_INVALID_REQUEST;
  if ((token == ftAttrName || token == ftValue) && !value) return DERR_INVALID_REQUEST;
  if (filter->tokens.size() >= 4096) return DERR_INSUFFICIENT_BUFFER;
  // Only the pointer is kept; the caller's value must stay valid until DirBufPutFilter copies its
  // text.
  filter->tokens.push_back({token, value, syntax});
  return 0;
}

NWResult DirFilterFree(PDirFilter filter) {
  DIR_ENTER("DirFilterFree");
  if (!filter || !st_.filters.erase(filter)) return DERR_INVALID_HANDLE;
  delete filter;
  return 0;
}
