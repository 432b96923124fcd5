// Names, entries, aliases, group membership and icons per class.
#pragma once

#include <cstdint>
#include <string>

#include "directory/NWBase.h"
#include "platform/base/StringList.h"
#include "platform/os/OsVersion.h"

/// A node of the object picker's tree: the core needs only these three.
class TreeNode {
 public:
  virtual ~TreeNode() = default;
  virtual std::string NodeText() const = 0;
  virtual int NodeLevel() const = 0;          // 0 for a top node
  virtual const TreeNode* NodeParent() const = 0;  // null at level 0
};

// The entry readers throw DirError with the library's code when the object
// cannot be read, and kErrNameTooLong for a name over 255 characters.

/// The entry's base class name.
std::string ObjectClassOf(TDirContext ctx, const std::string& name);
/// The "Aliased Object Name" of an object of class "Alias" (exact case; ""
/// when it has none), one level only; any other object's name unchanged.
std::string ResolveAlias(TDirContext ctx, const std::string& name);
/// True for a container and for an alias of a container.
bool IsContainer(TDirContext ctx, const std::string& name);
/// The node's dotted name: dots in every part but the top node's written
/// "\."; a child of "[root]" or "[public]" (any case) has no container part.
/// "" for no node.
std::string NodeToName(const TreeNode* node);
/// ObjectClassOf the node's dotted name.
std::string NodeBaseClass(TDirContext ctx, const TreeNode* node);
/// "dc=", "c=", "l=", "o=", "ou=" or "cn=" by the node's base class.
std::string NamingPrefix(TDirContext ctx, const TreeNode* node);
/// The node's typed name ("cn=alice.ou=sales"): commas written "\,", dots
/// unchanged; a node at level 1 gets no container part. One entry read per
/// part. "" for no node.
std::string NodeToTypedName(TDirContext ctx, const TreeNode* node);
/// Part index (0 = leaf) of a dotted name, its "\." turned into "."; the last
/// part for any larger index.
std::string NameComponent(const std::string& name, int index);
/// WindowsVersionCodeFor(GetOsVersion()).
int WindowsVersionCode();
/// The caption's version code: 1 for a system outside the NT family, 2 for
/// NT below major version 5, else by the minor version alone: 0 gives 200,
/// 1 gives 201, 2 gives 202, any other 299. Here every Unix counts as the NT
/// family with its kernel release as the version (Linux 6.1 gives 201,
/// Linux 5.15 gives 299).
int WindowsVersionCodeFor(const OsVersionInfo& version);
/// Adds member to the group's "Member", the group to the member's "Group
/// Membership", then makes the member security equivalent to the group, in
/// that order. A side the directory refuses (no rights, a missing object, a
/// busy store) throws DirError with its code and ends the change there. The
/// three sides are one change set of the client: all of them stay, or, when a
/// side raises or the program stops before the end, none does. A value that
/// is there already is no refusal.
void AddMember(TDirContext ctx, const std::string& member, const std::string& group);
/// Removes the same three, in the same order, as one change set, with the
/// same rule for a refusal; a value that is not there (-602, -603) is no refusal.
void RemoveMember(TDirContext ctx, const std::string& member, const std::string& group);
/// The icon library's index for className, else that of "Unknown2"; negative
/// when the library has neither (or is not loaded). Never throws.
int IconIndexForClass(const std::string& className);
/// Reads the class definitions once and stores each one's icon index; later
/// calls do nothing until FreeClassCache. A failed schema read is not kept,
/// so the next call reads again.
void BuildClassCache(TDirContext ctx);
void FreeClassCache();
/// The kept class definitions (names with their tClassObj); null while none.
const StringList* ClassCacheDefs();
/// The syntax id of attr; throws DirError when the schema lacks it.
uint32_t AttrSyntaxId(TDirContext ctx, const std::string& attr);
/// Called with true when FindObjects starts and with false when it ends, also
/// after an error: the desktop shows the busy cursor meanwhile. Null: nothing.
using BusyCursorHook = void (*)(bool busy);
void SetBusyCursorHook(BusyCursorHook hook);

/// Searches the subtree below base for objects of one of classes (any class
/// when empty) whose name matches namePattern (with "*" appended when
/// wildcard); the names in the order found. Throws DirError when the filter
/// cannot be built, also kErrNameTooLong for a class name or pattern (with its
/// "*") over 256 characters; a failing search gives fewer names or none.
StringList FindObjects(TDirContext ctx, const std::string& base, const std::string& namePattern,
                       const StringList& classes, bool wildcard);
