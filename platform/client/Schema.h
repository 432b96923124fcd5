// The schema of a tree: class and attribute definitions parsed from the
// schema file (schema.txt, built into the library).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace dirclient {

struct AttrDef {
  std::string name;
  std::string ldapName;  // the LDAP name written; Attr() also knows its other LDAP names
  uint32_t syntax = 0;
  bool single = false;
  bool hidden = false;  // never read, listed, searched, shown or exported
  bool readOnly = false;
  uint32_t Flags() const;
};

struct ClassDef {
  std::string name;
  std::string ldapName;  // as for AttrDef
  bool container = false;
  bool effective = false;
  bool auxiliary = false;
  std::string super;
  std::string naming;                    // naming attribute ("CN", "OU", ...)
  std::vector<std::string> containedBy;  // "[Root]" for the tree root
  uint32_t Flags() const;
};

class Schema {
 public:
  /// Parses the schema text; throws std::runtime_error("schema line N: ...").
  explicit Schema(const std::string& text);
  /// The built-in schema of every tree.
  static const Schema& Builtin();
  static const std::string& BuiltinText();

  /// By schema name or LDAP name, without case; null when unknown.
  const AttrDef* Attr(const std::string& name) const;
  const ClassDef* Class(const std::string& name) const;
  const std::vector<AttrDef>& Attrs() const { return attrs_; }
  const std::vector<ClassDef>& Classes() const { return classes_; }
  /// The class and its superclasses, the class first.
  std::vector<const ClassDef*> Chain(const ClassDef& cls) const;
  /// True when an object of cls may be created below an object of parentClass
  /// ("[Root]" for the root).
  bool MayContain(const std::string& parentClass, const ClassDef& cls) const;

 private:
  std::vector<AttrDef> attrs_;
  std::vector<ClassDef> classes_;
  std::unordered_map<std::string, size_t> attrIndex_;  // small letters -> place
  std::unordered_map<std::string, size_t> classIndex_;
};

/// Lower-case for ASCII letters.
std::string Lower(const std::string& s);

}  // namespace dirclient
