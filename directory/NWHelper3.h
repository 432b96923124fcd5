// Names, entries, aliases, group membership and icons per class.
#pragma once

#include <cstdint>
#include <string>

#include "directory/NWBase.h"
#include "platform/base/StringList.h"

/// A node of the object picker's tree: the core needs only these three.
class TreeNode {
 public:
  virtual ~TreeNode() = default;
  virtual std::string NodeText() const = 0;
  virtual int NodeLevel() const = 0;          // 0 for a top node
  virtual const TreeNode* NodeParent() const = 0;  // null at level 0
};

std::string ObjectClassOf(TDirContext ctx, const std::string& name);
std::string ResolveAlias(TDirContext ctx, const std::string& name);
bool IsContainer(TDirContext ctx, const std::string& name);
std::string NodeToName(const TreeNode* node);
std::string NodeBaseClass(TDirContext ctx, const TreeNode* node);
std::string NamingPrefix(TDirContext ctx, const TreeNode* node);
std::string NodeToTypedName(TDirContext ctx, const TreeNode* node);
std::string NameComponent(const std::string& name, int index);
int WindowsVersionCode();
void AddMember(TDirContext ctx, const std::string& member, const std::string& group);
void RemoveMember(TDirContext ctx, const std::string& member, const std::string& group);
int IconIndexForClass(const std::string& className);
void BuildClassCache(TDirContext ctx);
void FreeClassCache();
/// The syntax id of attr; throws DirError when the schema lacks it.
uint32_t AttrSyntaxId(TDirContext ctx, const std::string& attr);
/// Builds a filter of base classes and a name pattern and searches the subtree.
StringList FindObjects(TDirContext ctx, const std::string& base, const std::string& namePattern,
                       const StringList& classes, bool wildcard);
