// What the operations share: the context and store of a call, object names
// from callers' buffers, and names in the form the context asks for.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/Objects.h"
#include "platform/client/State.h"

namespace dirclient {

/// The context and its tree's store for one call.
struct CallScope {
  Context* context = nullptr;
  TreeStore* store = nullptr;
  bool Typed() const { return !(context->flags & cfTypelessNames); }
};

/// Finds the context and opens its store: DERR_INVALID_CONTEXT, DERR_NO_SUCH_TREE.
int32_t OpenScope(TDirContext ctx, CallScope& out);

/// Resolves a caller's object name (at most kMaxDN characters) in the
/// context's name context; aliases are followed when the context says so.
int32_t ObjectOf(const CallScope& s, const char* name, int64_t& id);

/// The object's name as replies give it: dotted, typed unless the context asks typeless.
std::string ReplyName(const CallScope& s, int64_t id);
/// Only the object's own part ("alice", or "CN=alice" typed), escaped.
std::string ReplyLeafName(const CallScope& s, const ObjectRow& row);

/// The names of one reply in the form the scope's context asks for.
inline NameCache ReplyNames(const CallScope& s) { return NameCache(*s.store, s.Typed()); }

/// The attribute's values in reply form (object names named for the reader).
ReplyAttr ReplyAttrOf(NameCache& names, const AttrDef& def, std::vector<StoredValue> values);

/// Every visible attribute of an object, attributes by name, values in stored order.
std::vector<ReplyAttr> AllAttrs(const CallScope& s, NameCache& names, int64_t id, bool withValues);

/// The identity logged in to the scope's tree may change it (a supervisor).
int32_t CheckWriteRights(const CallScope& s);
/// After a change of object: rights resolved for it (the writer) may be stale.
void NoteChangeOf(const CallScope& s, int64_t object);

}  // namespace dirclient
