// The directory's rules over a tree store: resolving names, creating objects
// by the schema, adding and removing values with their checks, the entry
// record, aliases and who may change the tree. Every routine answers a
// DirErrors.h code; none starts or ends a transaction.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/Store.h"

namespace dirclient {

/// Resolves a dotted name (typed or typeless): absolute when it starts with
/// "." or is absolute by itself, else relative to nameContext ("[Root]" or a
/// dotted name) and, failing that, from the root. DERR_NO_SUCH_ENTRY,
/// DERR_ILLEGAL_DS_NAME.
int ResolveName(TreeStore& st, const std::string& name, const std::string& nameContext, int64_t& id);
/// An LDAP DN ("cn=joe,o=corp") to an object id; -1 when missing. Throws
/// std::runtime_error for a malformed DN.
int64_t ResolveLdapDn(TreeStore& st, const std::string& dn);
/// The LDAP DN of an object ("" for the root).
std::string LdapDnOf(TreeStore& st, int64_t id);

bool IsAlias(const ObjectRow& row);
/// The object an alias stands for (following up to 8 aliases); id itself otherwise.
int64_t DerefAlias(TreeStore& st, int64_t id);
TDirEntryInfo EntryInfoOf(TreeStore& st, const ObjectRow& row);

/// How names inside values are given: dotted names of a context, or LDAP DNs.
struct NameInput {
  bool ldap = false;
  std::string nameContext = "[Root]";
};
/// Resolves the object name of a value into v.ref. ACL subjects "[Public]",
/// "[Root]", "[Self]" stay texts. DERR_NO_SUCH_ENTRY for a missing object.
int BindValueNames(TreeStore& st, Value& v, const NameInput& in);
/// Puts the object's name into the value's name slot for a reader.
void NameValueForReader(TreeStore& st, Value& v, bool typed);
void NameValueForReader(NameCache& names, Value& v);

/// Adds v to attr of object id: DERR_SINGLE_VALUED, DERR_DUPLICATE_VALUE,
/// DERR_SYNTAX_VIOLATION (v of another syntax).
int AddValueChecked(TreeStore& st, int64_t id, const AttrDef& attr, const Value& v);
/// Removes v: DERR_NO_SUCH_ATTRIBUTE when the object has no value of attr,
/// DERR_NO_SUCH_VALUE when it lacks this one.
int RemoveValueChecked(TreeStore& st, int64_t id, const AttrDef& attr, const Value& v);

/// Creates an object of the classes named in classes (schema or LDAP class
/// names) below parent: DERR_MISSING_MANDATORY (no class), DERR_NO_SUCH_CLASS,
/// DERR_NOT_EFFECTIVE_CLASS, DERR_ILLEGAL_CONTAINMENT, DERR_ENTRY_ALREADY_EXISTS.
/// naming: the RDN's type as given ("" for the class's naming attribute).
int CreateObject(TreeStore& st, int64_t parent, const std::string& rdn, const std::string& naming,
                 const std::vector<std::string>& classes, int64_t& newId);

/// What CreateObject reads of a parent: a caller that makes many objects
/// below one parent reads it once (ReadParent, false when it is missing).
struct ParentOfNew {
  ObjectRow row;
  std::string rpath;
};
bool ReadParent(TreeStore& st, int64_t id, ParentOfNew& out);
/// (attribute's schema name, value key) of each value an object was made
/// with, as TreeStore::ValueKeysOf gives them but in no set order.
using MadeValueKeys = std::vector<std::pair<std::string, std::string>>;
/// As CreateObject; made, when given, receives the keys of the values made.
int CreateObjectBelow(TreeStore& st, const ParentOfNew& parent, const std::string& rdn,
                      const std::string& naming, const std::vector<std::string>& classes, int64_t& newId,
                      MadeValueKeys* made = nullptr);

/// A tree's supervisor may change everything: a user whose "Security Equals"
/// holds a top object of the tree (one directly below [Root]), or the user
/// named "admin" directly below a top object (the tree's first administrator),
/// where a chain of domain components (dc=example,dc=com) counts as the top.
bool IsSupervisor(TreeStore& st, int64_t userId);

/// Checks password against the hash on user id (an alias is followed):
/// DERR_FAILED_AUTHENTICATION for a wrong password, a user without one, or a
/// disabled login. userOut: the user's id.
int CheckLogin(TreeStore& st, int64_t id, const std::string& password, int64_t& userOut);

/// Adds or removes a security equivalence of object to equalTo, keeping the
/// target's "Equivalent To Me" in step. Adding one that exists changes nothing
/// and succeeds.
int ChangeSecurityEquals(TreeStore& st, int64_t object, int64_t equalTo, bool add);

}  // namespace dirclient
