/*
 * Reads directory entries by name, builds dotted and typed names from picker tree nodes, maps an
 * OS version to a caption code, keeps group membership in step on three sides, caches class
 * definitions with their icon indices, and runs a class-and-name search. Entry reads go through
 * ReadEntry, which throws through NWCheck when the entry cannot be read. The class cache is one
 * process-wide pointer, filled by BuildClassCache and emptied by FreeClassCache. Membership
 * changes run inside a MemberChange change set that is committed only after all three sides pass.
 * FindObjects builds a token filter that points into its operand slots, hands it to SearchObjects,
 * and keeps the names from the paired result.
 */
#include "directory/NWHelper3.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "directory/ClientGuards.h"
#include "directory/Corv.h"
#include "directory/NWObjects.h"

namespace {

constexpr size_t kEntryNameBuf = 256;  // names passed to DirReadEntryInfo
constexpr size_t kOperandSlot = 257;   // a filter operand: 256 characters and the NUL

// The name is first copied into a fixed buffer; the name the library writes into nameOut is
// dropped and only the entry info is returned.
TDirEntryInfo ReadEntry(TDirContext ctx, const std::string& name) {
  const NameBuffer<kEntryNameBuf> object(name);
  char nameOut[kMaxDN + 1] = {};
  TDirEntryInfo info{};
  NWCheck(DirReadEntryInfo(ctx, object.text, nameOut, &info));
  return info;
}

// Lowered first, so "[ROOT]" and "[Public]" match too.
bool IsTopPseudoObject(const std::string& text) {
  const std::string lower = LowerAscii(text);
  return lower == "[root]" || lower == "[public]";
}

struct PrefixEntry {
  const char* baseClass;  // small letters
  const char* prefix;
};
// Scanned in order by NamingPrefix; a base class found in none of these rows gets "cn=".
constexpr PrefixEntry kNamingPrefixes[] = {
    {"domain", "dc"}, {"country", "c"}, {"locality", "l"}, {"organization", "o"}, {"organizational unit", "ou"},
};

// A function-local static, so there is one cache for the program; it stays null until
// BuildClassCache stores a full read.
std::unique_ptr<StringList>& ClassCache() {
  static std::unique_ptr<StringList> cache;
  return cache;
}

BusyCursorHook busyCursorHook = nullptr;

// Shows the busy cursor for the life of the guard.
class BusyCursor {
 public:
  BusyCursor() {
    if (busyCursorHook != nullptr) busyCursorHook(true);
  }
  ~BusyCursor() {
    if (busyCursorHook != nullptr) busyCursorHook(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// ---- entries ------------------------------------------------------------------------

std::string ObjectClassOf(TDirContext ctx, const std::string& name) {
  const TDirEntryInfo info = ReadEntry(ctx, name);
  // strnlen keeps the copy inside the field even when baseClass fills it with no NUL.
  return std::string(info.baseClass, strnlen(info.baseClass, sizeof info.baseClass));
}

std::string ResolveAlias(TDirContext ctx, const std::string& name) {
  // Only one level is followed: an alias whose target is itself an alias returns that second
  // alias's name.
  if (ObjectClassOf(ctx, name) != "Alias") return name;
  return ReadAttrString(ctx, name, "Aliased Object Name");
}

bool IsContainer(TDirContext ctx, const std::string& name) {
  return (ReadEntry(ctx, name).flags & (entryContainer | entryContainerAlias)) != 0;
}

// ---- names -----------------------------------------------------------------------------

std::string NodeToName(const TreeNode* node) {
  // Example: "a.b" at level 2 under "sales" under top node "acme" gives "a\.b.sales.acme"; "bob"
  // at level 1 under "[Root]" gives just "bob".
  if (node == nullptr) return "";
  if (node->NodeLevel() == 0) return node->NodeText();
  const std::string part = ReplaceAll(node->NodeText(), ".", "\\.");
  const TreeNode* parent = node->NodeParent();
  assert(parent != nullptr);
  if (parent == nullptr) return part;
  if (node->NodeLevel() == 1)
    return IsTopPseudoObject(parent->NodeText()) ? part : part + "." + parent->NodeText();
  return part + "." + NodeToName(parent);
}

std::string NodeBaseClass(TDirContext ctx, const TreeNode* node) {
  return ObjectClassOf(ctx, NodeToName(node));
}

std::string NamingPrefix(TDirContext ctx, const TreeNode* node) {
  const std::string baseClass = LowerAscii(NodeBaseClass(ctx, node));
  for (const PrefixEntry& entry : kNamingPrefixes)
    if (baseClass == entry.baseClass) return std::string(entry.prefix) + "=";
  return "cn=";
}

std::string NodeToTypedName(TDirContext ctx, const TreeNode* node) {
  if (node == nullptr) return "";
  // A top node gets its prefix but no comma escaping; every other level costs one entry read for
  // its prefix.
  if (node->NodeLevel() == 0) return NamingPrefix(ctx, node) + node->NodeText();
  const std::string part = NamingPrefix(ctx, node) + ReplaceAll(node->NodeText(), ",", "\\,");
  if (node->NodeLevel() == 1 || node->NodeParent() == nullptr) return part;
  return part + "." + NodeToTypedName(ctx, node->NodeParent());
}

std::string NameComponent(const std::string& name, int index) {
  std::string s = ReplaceAll(name, "\\.", "\x01");
  // Example: "a\.b.sales.acme" with index 1 becomes "a\x01b.sales.acme", drops "a\x01b.", and is
  // then cut at the next dot, giving "sales". A zero or negative index skips the loop and gives
  // the leaf.
  for (size_t dot; index > 0 && (dot = s.find('.')) != std::string::npos; --index) s.erase(0, dot + 1);
  if (size_t dot = s.find('.'); dot != std::string::npos) s.erase(dot);
  return ReplaceAll(s, "\x01", ".");
}

// ---- system -----------------------------------------------------------------------------

int WindowsVersionCodeFor(const OsVersionInfo& version) {
  if (version.platform != OsPlatform::NtFamily) return 1;
  if (version.major < 5) return 2;
  switch (version.minor) {
    case 0:
      return 200;
    case 1:
      return 201;
    case 2:
      return 202;
    default:
      return 299;
  }
}

int WindowsVersionCode() { return WindowsVersionCodeFor(GetOsVersion()); }

// ---- membership ---------------------------------------------------------------------------

namespace {

/// A member's three sides as one change set of the client: kept together by
/// Commit, dropped together when a step raises or the program stops first,
/// so no member is ever left on one or two sides.
class MemberChange {
 public:
  // Opening the change set can throw; nothing is then open, so the destructor does not run for a
  // half-built object.
  explicit MemberChange(TDirContext ctx) : ctx_(ctx) { NWCheck(DirBeginChangeSet(ctx)); }
  // Reached without Commit, for example when a side throws, the change set is ended with 0 and
  // nothing is kept.
  ~MemberChange() {
    if (open_) DirEndChangeSet(ctx_, 0);
  }
  MemberChange(const MemberChange&) = delete;
  MemberChange& operator=(const MemberChange&) = delete;
  void Commit() {
    // Cleared before ending, so the destructor never ends the set a second time, even when the
    // commit fails.
    open_ = false;
    const int32_t rc = DirEndChangeSet(ctx_, 1);
    if (rc != 0) DirEndChangeSet(ctx_, 0);  // whatever is still open of it is dropped
    NWCheck(rc);
  }

 private:
  TDirContext ctx_;
  bool open_ = true;
};

}  // namespace

// A refused side of a member change ends the change with the directory
// error, so that a run never reports a change the directory did not make. A
// side that is in step already (the value there, or gone) is no refusal.
void AddMember(TDirContext ctx, const std::string& member, const std::string& group) {
  MemberChange change(ctx);
  // A duplicate value means that side is already in place.
  NWCheckAllowed(AddAttrValue(ctx, group, "Member", member, true), {0, DERR_DUPLICATE_VALUE});
  NWCheckAllowed(AddAttrValue(ctx, member, "Group Membership", group, true), {0, DERR_DUPLICATE_VALUE});
  AddSecurityEquiv(ctx, member, group, true);
  change.Commit();
}

void RemoveMember(TDirContext ctx, const std::string& member, const std::string& group) {
  MemberChange change(ctx);
  // Codes that mean the value or attribute is already gone; any other code throws and the change
  // set is dropped.
  const std::initializer_list<int32_t> gone = {0, DERR_NO_SUCH_VALUE, DERR_NO_SUCH_ATTRIBUTE};
  NWCheckAllowed(RemoveAttrValue(ctx, group, "Member", member), gone);
  NWCheckAllowed(RemoveAttrValue(ctx, member, "Group Membership", group), gone);
  NWCheckAllowed(RemoveSecurityEquiv(ctx, member, group, false), gone);
  change.Commit();
}

// ---- icons and the class cache ---------------------------------------------------------------

int IconIndexForClass(const std::string& className) {
  int index = GetIconNumber(className);
  // A negative index is what makes the call fall back to "Unknown2".
  if (index < 0) index = GetIconNumber("Unknown2");
  return index;
}

void BuildClassCache(TDirContext ctx) {
  // The cache is stored only after a full build, so a throw from ReadClassDefs leaves it null and
  // the next call reads again.
  if (ClassCache() != nullptr) return;
  auto defs = std::make_unique<StringList>(ReadClassDefs(ctx));
  for (size_t i = 0; i < defs->Count(); ++i)
    if (auto* def = defs->ObjectAs<tClassObj>(i)) def->IconIndex = IconIndexForClass(defs->Text(i));
  ClassCache() = std::move(defs);
}

void FreeClassCache() { ClassCache().reset(); }

const StringList* ClassCacheDefs() { return ClassCache().get(); }

// ---- schema -----------------------------------------------------------------------------------

uint32_t AttrSyntaxId(TDirContext ctx, const std::string& attr) {
  const NameBuffer<kEntryNameBuf> name(attr);
  uint32_t syntax = 0;
  NWCheck(DirGetAttrSyntax(ctx, name.text, &syntax));
  return syntax;
}

// ---- find ---------------------------------------------------------------------------------------

void SetBusyCursorHook(BusyCursorHook hook) { busyCursorHook = hook; }

StringList FindObjects(TDirContext ctx, const std::string& base, const std::string& namePattern,
                       const StringList& classes, bool wildcard) {
  // The guard calls the hook with false when it is destroyed, so the cursor is reset on a throw
  // too.
  const BusyCursor busy;
  // The filter points into these slots until the search has put it into its
  // buffer: the vector is sized once and never grows.
  std::vector<NameBuffer<kOperandSlot>> operands(classes.Empty() ? 2 : classes.Count() + 1);
  // Example: classes {"User","Group"} give three slots (User, Group, pattern); no classes give two
  // slots ("*" for any class, then the pattern).
  if (classes.Empty()) operands[0].Assign("*");
  for (size_t i = 0; i < classes.Count(); ++i) operands[i].Assign(classes[i]);
  operands.back().Assign(wildcard ? namePattern + "*" : namePattern);

  DirFilterGuard filter;
  // Structural tokens pass no operand and syntax 0; operands are sent as case-insensitive strings.
  auto add = [&](uint16_t token, const NameBuffer<kOperandSlot>* operand = nullptr) {
    NWCheck(DirFilterAddToken(filter.Get(), token, operand ? operand->text : nullptr,
                              operand ? static_cast<uint32_t>(SYN_CI_STRING) : 0u));
  };
  // The filter reads: (base class c1 or c2 or ...) and name matches the pattern, then the end
  // token.
  if (classes.Empty()) {
    add(ftBaseClass);
    add(ftAttrName, &operands[0]);
  } else {
    add(ftOpen);
    for (size_t i = 0; i < classes.Count(); ++i) {
      if (i > 0) add(ftOr);
      add(ftBaseClass);
      add(ftAttrName, &operands[i]);
    }
    add(ftClose);
  }
  add(ftAnd);
  add(ftNameMatch);
  add(ftAttrName, &operands.back());
  add(ftEnd);

  // The search consumes the filter.
  const StringList found = SearchObjects(ctx, base, filter.Release(), static_cast<int>(scopeSubtree));
  StringList names;
  // SearchObjects returns pairs of a label "Object Name" followed by the name, so the names sit at
  // the odd indices.
  for (size_t i = 1; i < found.Count(); i += 2) names.Add(found[i]);
  return names;
}
