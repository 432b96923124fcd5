/*
 * Parses a schema text of "|"-separated lines, "A" with five fields for attributes and "C" with
 * seven for classes, skipping blank and "#" lines; each definition goes into a vector and is
 * indexed by position under its lower-cased name and LDAP names. Lookups use these indexes, Chain
 * follows super names, and MayContain checks containedBy against the parent's chain. Builtin
 * parses kSchemaText once, on first use.
 */
#include "platform/client/Schema.h"

#include <sstream>
#include <stdexcept>

#include "platform/client/DirClient.h"

namespace dirclient {

extern const char* const kSchemaText;  // generated from schema.txt

namespace {

// Empty fields are kept and the result is never empty ("" gives one empty string), which is why
// f[0] and ldapNames[0] are read unchecked.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Whole, exact matches with no trimming: " hidden" is not "hidden".
bool HasFlag(const std::string& flags, const char* flag) {
  for (const auto& f : Split(flags, ','))
    if (f == flag) return true;
  return false;
}

// Indexes a definition by its name and its LDAP names; false when one of
// them names another definition already.
bool AddNames(std::unordered_map<std::string, size_t>& index, const std::string& name,
              const std::vector<std::string>& ldapNames, size_t at) {
  std::vector<std::string> keys{Lower(name)};
  for (const auto& l : ldapNames) keys.push_back(Lower(l));
  // All keys are checked before any is inserted, so a refused definition leaves the index as it
  // was; an empty LDAP name field gives an empty key and is refused. A name repeated among its own
  // LDAP names passes, as only earlier definitions are seen.
  for (const auto& k : keys)
    if (k.empty() || index.count(k)) return false;
  for (const auto& k : keys) index[k] = at;
  return true;
}

}  // namespace

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

uint32_t AttrDef::Flags() const {
  uint32_t f = 0;
  if (single) f |= attrSingleValued;
  if (hidden) f |= attrHidden;
  if (readOnly) f |= attrReadOnly;
  if (syntax == SYN_CE_STRING || syntax == SYN_CI_STRING || syntax == SYN_PR_STRING ||
      syntax == SYN_NU_STRING || syntax == SYN_TEL_NUMBER || syntax == SYN_CLASS_NAME)
    f |= attrString;
  return f | attrPublicRead;
}

uint32_t ClassDef::Flags() const {
  return (container ? classContainer : 0) | (effective ? classEffective : 0) | (auxiliary ? classAuxiliary : 0);
}

Schema::Schema(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // Skipped lines are counted too, so an error names the line's place in the text.
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("schema line " + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    auto f = Split(line, '|');
    if (f[0] == "A" && f.size() == 5) {
      std::vector<std::string> ldapNames = Split(f[2], ',');
      AttrDef a{f[1], ldapNames[0], static_cast<uint32_t>(std::stoul(f[3])), HasFlag(f[4], "single"),
                HasFlag(f[4], "hidden"), HasFlag(f[4], "readonly")};
      if (a.name.size() > kMaxSchemaName || a.syntax > SYN_INTERVAL) fail("bad attribute " + a.name);
      if (!AddNames(attrIndex_, a.name, ldapNames, attrs_.size())) fail("duplicate " + a.name);
      attrs_.push_back(a);
    } else if (f[0] == "C" && f.size() == 7) {
      ClassDef c;
      c.name = f[1];
      std::vector<std::string> ldapNames = Split(f[2], ',');
      c.ldapName = ldapNames[0];
      c.container = HasFlag(f[3], "container");
      c.effective = HasFlag(f[3], "effective");
      c.auxiliary = HasFlag(f[3], "auxiliary");
      c.super = f[4];
      c.naming = f[5];
      if (!f[6].empty()) c.containedBy = Split(f[6], ',');
      if (c.name.size() > kMaxSchemaName) fail("class name too long: " + c.name);
      // A superclass must be defined on an earlier line, so no class can be its own ancestor.
      if (!c.super.empty() && !Class(c.super)) fail("unknown superclass " + c.super);
      if (!AddNames(classIndex_, c.name, ldapNames, classes_.size())) fail("duplicate " + c.name);
      classes_.push_back(c);
    } else {
      fail("not a definition");
    }
  }
}

const Schema& Schema::Builtin() {
  static const Schema schema(kSchemaText);
  return schema;
}

const std::string& Schema::BuiltinText() {
  static const std::string text(kSchemaText);
  return text;
}

const AttrDef* Schema::Attr(const std::string& name) const {
  auto it = attrIndex_.find(Lower(name));
  return it == attrIndex_.end() ? nullptr : &attrs_[it->second];
}

const ClassDef* Schema::Class(const std::string& name) const {
  auto it = classIndex_.find(Lower(name));
  return it == classIndex_.end() ? nullptr : &classes_[it->second];
}

std::vector<const ClassDef*> Schema::Chain(const ClassDef& cls) const {
  std::vector<const ClassDef*> chain{&cls};
  while (!chain.back()->super.empty() && chain.size() < 32) chain.push_back(Class(chain.back()->super));
  return chain;
}

bool Schema::MayContain(const std::string& parentClass, const ClassDef& cls) const {
  // "[Root]" is matched with its case; any other parent must be a known container class.
  const ClassDef* parent = parentClass == "[Root]" ? nullptr : Class(parentClass);
  if (parentClass != "[Root]" && (!parent || !parent->container)) return false;
  for (const auto& allowed : cls.containedBy) {
    if (!parent) {
      if (allowed == "[Root]") return true;
      continue;
    }
    // Any class in the parent's chain counts, compared without case: a class allowed below X may
    // go below any subclass of X.
    for (const ClassDef* c : Chain(*parent))
      if (Lower(c->name) == Lower(allowed)) return true;
  }
  return false;
}

}  // namespace dirclient
