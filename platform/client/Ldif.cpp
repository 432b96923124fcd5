// Trees loaded from and written to LDIF (ImportLdif, ExportLdif).
//
// An import loads what the input says, and what a server's export needs
// besides (LdifImport.h): a group's Member values give each member the other
// two sides of the membership, values written for those sides are taken as
// written, so that an export loads back to the same tree. It adds objects,
// and back links to the members of its groups: an entry whose DN exists is
// refused, as are a value given twice (except the naming value, which the
// object gets anyway) and hidden attributes (a password comes only as a
// userPassword hash, PasswordSchemes.h).
#include "platform/client/Ldif.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

#include "platform/client/AdminHome.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/LdifImport.h"
#include "platform/client/Names.h"
#include "platform/client/Objects.h"
#include "platform/client/PasswordSchemes.h"

namespace dirclient {

namespace {

constexpr size_t kMaxValueText = 65535;

[[noreturn]] void Fail(int line, const std::string& reason, int32_t code) {
  throw AdminError("line " + std::to_string(line) + ": " + reason, code);
}

struct PlannedValue {
  int line = 0;
  const AttrDef* def = nullptr;
  std::string type;  // as written, for messages
  Value value;
};

// One record checked against the schema, before anything is stored.
struct PlannedEntry {
  int line = 0;
  std::string dn;
  std::vector<std::pair<std::string, std::string>> rdns;  // leaf first
  std::vector<std::string> classes;
  std::vector<PlannedValue> values;
  std::string passwordHash;  // stored form, from userPassword
  int passwordLine = 0;
  int64_t id = -1;
  std::optional<MadeValueKeys> made;  // of the values the object was made with, once made here
};

// The planning of one import: the schema, the options and the tally.
struct ImportPlan {
  const Schema& schema;
  const ImportOptions& options;
  ImportTally& tally;
};

// The key of the object named by rdns[from..]: its parts without case.
std::string KeyOf(const std::vector<std::pair<std::string, std::string>>& rdns, size_t from) {
  std::string key;
  for (size_t i = from; i < rdns.size(); ++i) key += Lower(rdns[i].second) + '\x01';
  return key;
}

size_t DottedLength(const std::vector<std::pair<std::string, std::string>>& rdns) {
  size_t n = rdns.empty() ? 0 : rdns.size() - 1;
  for (const auto& rdn : rdns) n += EscapeDottedPart(rdn.second).size();
  return n;
}

constexpr const char* kSkipHint = " (--skip-unknown leaves it out)";

// A userPassword line: the hash becomes the entry's password; a value that
// cannot be checked at login is refused, or left out with --skip-unknown.
// Messages name the line, never the value.
void PlanPassword(PlannedEntry& e, const LdifAttrLine& a, const ImportPlan& plan) {
  std::string reason;
  std::string stored = StoredHashOfUserPassword(a.value, reason);
  if (stored.empty()) {
    if (!plan.options.skipUnknown)
      Fail(a.line, "userPassword: " + reason + kSkipHint, DERR_ILLEGAL_ATTRIBUTE);
    plan.tally.LeftOutPassword();
    return;
  }
  if (e.passwordLine)
    Fail(a.line,
         "userPassword: a second password (line " + std::to_string(e.passwordLine) +
             " holds one already; one is kept per entry)",
         DERR_SINGLE_VALUED);
  e.passwordHash = std::move(stored);
  e.passwordLine = a.line;
}

PlannedEntry Plan(LdifRecord& r, const ImportPlan& plan) {
  PlannedEntry e;
  e.line = r.line;
  e.dn = std::move(r.dn);
  try {
    e.rdns = ParseLdapDn(e.dn);
  } catch (const std::runtime_error& err) {
    Fail(r.line, err.what(), DERR_ILLEGAL_DS_NAME);
  }
  for (const auto& rdn : e.rdns)
    if (rdn.second.find('\0') != std::string::npos)
      Fail(r.line, "the DN holds a zero byte", DERR_ILLEGAL_DS_NAME);
  if (DottedLength(e.rdns) > kMaxDN)
    Fail(r.line, "the object's name is longer than " + std::to_string(kMaxDN) + " characters",
         DERR_ILLEGAL_DS_NAME);
  bool skippedClass = false;
  for (LdifAttrLine& a : r.attrs) {
    const AttrDef* def = plan.schema.Attr(a.type);
    if (!def && IsPasswordAttribute(a.type)) {
      PlanPassword(e, a, plan);
      continue;
    }
    if (!def && IsOperationalAttribute(a.type)) {
      plan.tally.LeftOutOperational();
      continue;
    }
    if (!def && plan.options.skipUnknown) {
      plan.tally.LeftOutUnknownAttribute(a.type);
      continue;
    }
    if (!def) Fail(a.line, "unknown attribute " + a.type + kSkipHint, DERR_ILLEGAL_ATTRIBUTE);
    if (def->hidden)
      Fail(a.line, a.type + " cannot be imported (passwords come as userPassword hashes)",
           DERR_ILLEGAL_ATTRIBUTE);
    if (def->name == "Object Class") {
      const ClassDef* cls = plan.schema.Class(a.value);
      if (!cls && plan.options.skipUnknown) {
        plan.tally.LeftOutUnknownClass(a.value);
        skippedClass = true;
        continue;
      }
      if (!cls) Fail(a.line, "unknown object class " + a.value + kSkipHint, DERR_NO_SUCH_CLASS);
      e.classes.push_back(cls->name);
      continue;
    }
    if (a.value.size() > kMaxValueText)
      Fail(a.line, a.type + ": the value is longer than " + std::to_string(kMaxValueText) + " bytes",
           DERR_SYNTAX_VIOLATION);
    PlannedValue pv{a.line, def, std::move(a.type), {}};
    std::string reason = ValueFromText(def->syntax, a.value, pv.value);
    if (!reason.empty()) Fail(a.line, pv.type + ": " + reason, DERR_SYNTAX_VIOLATION);
    e.values.push_back(std::move(pv));
  }
  if (e.classes.empty())
    Fail(r.line, e.dn + (skippedClass ? " has no objectClass the schema knows" : " has no objectClass"),
         DERR_MISSING_MANDATORY);
  r.attrs.clear();
  r.attrs.shrink_to_fit();
  return e;
}

std::string CreateFailure(int rc, TreeStore& st, const PlannedEntry& e, int64_t parent) {
  switch (rc) {
    case DERR_ENTRY_ALREADY_EXISTS:
      return e.dn + " exists already";
    case DERR_NOT_EFFECTIVE_CLASS:
      return e.dn + " has no class that objects can be made of";
    case DERR_ILLEGAL_DS_NAME:
      return "\"" + e.rdns[0].second + "\" cannot name an object";
    case DERR_ILLEGAL_CONTAINMENT: {
      ObjectRow row;
      st.Get(parent, row);
      std::string where = parent == kRootId ? "the tree root" : LdapDnOf(st, parent) + " (" + row.cls + ")";
      return "an object of class " + e.classes.back() + " may not be made in " + where;
    }
    default:
      return e.dn + " cannot be made (error " + std::to_string(rc) + ")";
  }
}

// Makes the objects of the entries in input order, each below a parent found
// in the store or, when it is neither there nor in the input, made of domain
// components. An entry whose parent comes later in the input is set aside
// and made at the end, parents before children whatever the input order.
class ObjectMaker {
 public:
  ObjectMaker(TreeStore& st, const InputNames& names, size_t entries, ImportTally& tally)
      : st_(st), names_(names), tally_(tally), ids_(entries, -1) {}

  /// False when the entry was set aside (and moved from).
  bool Make(PlannedEntry& e, size_t ordinal) {
    const ParentOfNew* parent = StoredParent(e);
    if (!parent && names_.MayHave(KeyOf(e.rdns, 1))) {
      setAside_.emplace_back(ordinal, std::move(e));
      return false;
    }
    Create(e, parent ? *parent : ParentOutsideInput(e), ordinal);
    return true;
  }

  void MakeSetAside() {
    std::stable_sort(setAside_.begin(), setAside_.end(), [](const auto& a, const auto& b) {
      return a.second.rdns.size() < b.second.rdns.size();
    });
    for (auto& [ordinal, e] : setAside_) {
      const ParentOfNew* parent = StoredParent(e);
      Create(e, parent ? *parent : ParentOutsideInput(e), ordinal);
    }
    setAside_.clear();
  }

  /// The object made for the entry at this place in the input.
  int64_t IdOf(size_t ordinal) const { return ids_[ordinal]; }

 private:
  static constexpr size_t kMaxCachedParents = 65536;

  // The parent as read from the store, nullptr when the store lacks it.
  // Valid until the next call: the import changes no object it has read.
  const ParentOfNew* StoredParent(const PlannedEntry& e) {
    std::string key = KeyOf(e.rdns, 1);
    if (auto it = parents_.find(key); it != parents_.end()) return &it->second;
    int64_t id = kRootId;
    ObjectRow row;
    for (size_t k = e.rdns.size(); k-- > 1;) {
      if (!st_.Child(id, e.rdns[k].second, row)) return nullptr;
      id = row.id;
    }
    ParentOfNew parent;
    if (!ReadParent(st_, id, parent)) return nullptr;
    if (parents_.size() >= kMaxCachedParents) parents_.clear();
    return &parents_.emplace(std::move(key), std::move(parent)).first->second;
  }

  const ParentOfNew& ParentOutsideInput(const PlannedEntry& e) {
    std::vector<std::pair<std::string, std::string>> rest(e.rdns.begin() + 1, e.rdns.end());
    int rc = 0;
    int64_t parent = MakeDomainComponents(st_, rest, tally_, rc);
    if (rc)
      Fail(e.line,
           "the domain components above " + e.dn + " cannot be made (error " + std::to_string(rc) + ")", rc);
    if (parent < 0 || !ReadParent(st_, parent, outside_))
      Fail(e.line, "the parent " + FormatLdapDn(rest) + " is neither in the tree nor in the input",
           DERR_NO_SUCH_ENTRY);
    return outside_;
  }

  void Create(PlannedEntry& e, const ParentOfNew& parent, size_t ordinal) {
    MadeValueKeys made;
    int rc = CreateObjectBelow(st_, parent, e.rdns[0].second, e.rdns[0].first, e.classes, e.id, &made);
    if (rc) Fail(e.line, CreateFailure(rc, st_, e, parent.row.id), rc);
    e.made = std::move(made);
    ids_[ordinal] = e.id;
  }

  TreeStore& st_;
  const InputNames& names_;
  ImportTally& tally_;
  std::vector<int64_t> ids_;                               // by place in the input
  std::unordered_map<std::string, ParentOfNew> parents_;   // key -> parents met
  ParentOfNew outside_;                                    // the last parent found outside the input
  std::vector<std::pair<size_t, PlannedEntry>> setAside_;  // place in the input, entry
};

// Adds the values of one new object in input order. What the object holds
// already (its classes and naming value) is not added twice.
void AddValues(TreeStore& st, PlannedEntry& e, const ImportPlan& plan) {
  std::map<std::string, std::map<std::string, bool>> have;  // attr -> value key -> made with the object
  if (!e.made) e.made = st.ValueKeysOf(e.id);
  for (auto& [attr, key] : *e.made) have[attr][std::move(key)] = true;
  NameInput ldap;
  ldap.ldap = true;
  std::vector<TreeStore::NewValue> rows;
  std::vector<ValueKeys> keys;  // of rows
  keys.reserve(e.values.size());
  for (PlannedValue& pv : e.values) {
    int slot = RefSlot(pv.value.syntax);
    if (slot >= 0 && static_cast<size_t>(slot) < pv.value.texts.size()) {
      std::string name = pv.value.texts[static_cast<size_t>(slot)];
      int rc = 0;
      try {
        rc = BindValueNames(st, pv.value, ldap);
      } catch (const std::runtime_error& err) {
        Fail(pv.line, pv.type + ": " + err.what(), DERR_ILLEGAL_DS_NAME);
      }
      if (rc == DERR_NO_SUCH_ENTRY && plan.options.skipUnknown) {
        plan.tally.LeftOutUnknownObjectName();
        continue;
      }
      if (rc) Fail(pv.line, pv.type + ": no object " + name + " in the tree or the input" + kSkipHint, rc);
    }
    auto& values = have[pv.def->name];
    ValueKeys k = KeysOf(pv.value);
    if (auto it = values.find(k.norm); it != values.end()) {
      if (it->second) continue;
      Fail(pv.line, pv.type + ": the same value twice", DERR_DUPLICATE_VALUE);
    }
    if (pv.def->single && !values.empty())
      Fail(pv.line, pv.type + " takes one value only", DERR_SINGLE_VALUED);
    values.emplace(k.norm, false);
    keys.push_back(std::move(k));
    rows.push_back({pv.def, &pv.value, &keys.back()});
  }
  st.AddValues(e.id, rows);
}

void AddPassword(TreeStore& st, const PlannedEntry& e, ImportTally& tally) {
  if (e.passwordHash.empty()) return;
  Value hash{SYN_OCTET_STRING, {e.passwordHash}, {}, 0};
  st.AddValue(e.id, *st.SchemaOf().Attr("Password Hash"), hash);
  tally.KeptPassword();
}

// Reads the input once more, handing each entry that is wanted (by its place
// in the input) and its place to fn.
template <class Wanted, class Fn>
size_t ForEachEntry(std::istream& in, const ImportPlan& plan, Wanted&& wanted, Fn&& fn) {
  LdifRecordReader reader(in);
  LdifRecord r;
  size_t n = 0;
  for (; reader.Next(r); ++n) {
    if (!wanted(n)) continue;
    PlannedEntry e = Plan(r, plan);
    fn(e, n);
  }
  return n;
}

bool Every(size_t) { return true; }

// An entry none of whose values names an object can have its values as soon
// as its object is made, while its pages are at hand.
bool NamesNoObject(const PlannedEntry& e) {
  return std::none_of(e.values.begin(), e.values.end(),
                      [](const PlannedValue& pv) { return RefSlot(pv.value.syntax) >= 0; });
}

// A consistent view of the store for a reader of many rows.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Db& db) : db_(db) { db_.Exec("BEGIN"); }
  ~ReadSnapshot() { sqlite3_exec(db_.Raw(), "COMMIT", nullptr, nullptr, nullptr); }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  Db& db_;
};

// LDAP DNs of objects, remembered as the export goes.
class DnCache {
 public:
  explicit DnCache(TreeStore& st) : st_(st) {}
  const std::string& Of(int64_t id) {
    auto it = dns_.find(id);
    if (it == dns_.end()) it = dns_.emplace(id, LdapDnOf(st_, id)).first;
    return it->second;
  }
  // The DN of an object whose parent's DN is known or found.
  const std::string& Child(int64_t id, int64_t parent, const std::string& rdn, const std::string& naming) {
    const AttrDef* attr = st_.SchemaOf().Attr(naming);
    std::string dn = FormatLdapDn({{attr ? attr->ldapName : Lower(naming), rdn}});
    if (parent != kRootId) dn += "," + Of(parent);
    return dns_[id] = std::move(dn);
  }

 private:
  TreeStore& st_;
  std::unordered_map<int64_t, std::string> dns_;
};

// A "#" inside a DN that stands in a value of several fields would split the
// field; "\23" is the same character to the DN parser.
std::string HashEscaped(const std::string& dn) {
  std::string out;
  for (size_t i = 0; i < dn.size(); ++i) {
    if (dn[i] == '\\' && i + 1 < dn.size()) {
      if (dn[i + 1] == '#')
        out += "\\23";
      else
        out.append(dn, i, 2);
      ++i;
    } else if (dn[i] == '#') {
      out += "\\23";
    } else {
      out += dn[i];
    }
  }
  return out;
}

void WriteEntry(TreeStore& st, DnCache& dns, const std::string& dn, int64_t id, std::ostream& out) {
  const Schema& schema = st.SchemaOf();
  out << "\n" << LdifLine("dn", dn) << "\n";
  std::vector<StoredValue> values = st.Values(id, "");
  for (const StoredValue& sv : values) {
    if (sv.attr != "Object Class" || sv.value.texts.empty()) continue;
    const ClassDef* cls = schema.Class(sv.value.texts[0]);
    out << LdifLine("objectClass", cls ? cls->ldapName : sv.value.texts[0]) << "\n";
  }
  for (StoredValue& sv : values) {
    const AttrDef* def = schema.Attr(sv.attr);
    if (!def || def->hidden || sv.attr == "Object Class") continue;
    Value& v = sv.value;
    int slot = RefSlot(v.syntax);
    if (slot >= 0 && v.ref) {
      std::string target = dns.Of(v.ref);
      if (target.empty()) continue;  // the object named is gone: the value names nothing
      if (v.texts.size() <= static_cast<size_t>(slot)) v.texts.resize(static_cast<size_t>(slot) + 1);
      v.texts[static_cast<size_t>(slot)] = v.syntax == SYN_DIST_NAME ? target : HashEscaped(target);
    }
    out << LdifLine(def->ldapName, ValueToText(v)) << "\n";
  }
}

// The passes that write, as one transaction: replan counts again what plan
// counted when the input was checked.
void LoadEntries(TreeStore& st, bool fresh, RereadableInput& input, const ImportPlan& plan,
                 const ImportPlan& replan, const InputNames& names, size_t entries) {
  Transaction t(st.Database());
  if (fresh) st.DropSearchIndexes();
  auto addValues = [&](PlannedEntry& e) {
    AddValues(st, e, plan);
    AddPassword(st, e, plan.tally);
  };
  ObjectMaker maker(st, names, entries, plan.tally);
  std::vector<bool> complete(entries, false);
  ForEachEntry(input.Rewound(), replan, Every, [&](PlannedEntry& e, size_t i) {
    if (!maker.Make(e, i) || !NamesNoObject(e)) return;
    addValues(e);
    complete[i] = true;
  });
  maker.MakeSetAside();
  // Member values name objects: they are all added from here on.
  const int64_t valuesBefore = st.LastValueRow();
  ForEachEntry(
      input.Rewound(), replan, [&](size_t i) { return !complete[i]; },
      [&](PlannedEntry& e, size_t i) {
        e.id = maker.IdOf(i);
        addValues(e);
      });
  if (fresh) st.BuildReferenceIndex();  // each back link is looked up in its group's members
  AddBackLinksOfMembersAfter(st, valuesBefore, plan.tally);
  if (fresh) st.BuildSearchIndexes();
  t.Commit();
}

}  // namespace

// The import reads the input in passes, one entry at a time, so its memory
// does not grow with the file: the first checks every entry before the store
// is opened, the second makes the objects, the third adds their values (a
// value may name an object that comes later in the input); then the members
// named get their back links. All of it is one transaction.
std::vector<std::string> ImportLdif(const std::string& tree, std::istream& in, const ImportOptions& options) {
  return AdminGuarded([&] {
    RereadableInput input(in);
    ImportTally tally, again;
    const ImportPlan plan{Schema::Builtin(), options, tally};
    const ImportPlan replan{Schema::Builtin(), options, again};  // counts only once what a pass left out
    InputNames names;
    size_t entries = ForEachEntry(input.Rewound(), plan, Every,
                                  [&](const PlannedEntry& e, size_t) { names.Add(KeyOf(e.rdns, 0)); });

    AdminHome home;
    bool fresh = home.Ws().FindTree(tree).empty();
    TreeStore& st = fresh ? home.CreateTree(tree) : home.Tree(tree);
    try {
      LoadEntries(st, fresh, input, plan, replan, names, entries);
      if (fresh) home.PublishCreatedTree(tree);
    } catch (...) {
      if (fresh) home.DiscardCreatedTree(tree);
      throw;
    }
    return tally.Lines();
  });
}

std::vector<std::string> ImportLdifFile(const std::string& tree, const std::string& path,
                                        const ImportOptions& options) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw AdminError("cannot read " + path + ": no such file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AdminError("cannot read " + path);
  return ImportLdif(tree, in, options);
}

void ExportLdif(const std::string& tree, std::ostream& out) {
  AdminGuarded([&] {
    AdminHome home;
    TreeStore& st = home.Tree(tree);
    ReadSnapshot snapshot(st.Database());
    // A backup must not be taken from a damaged store as if it were whole:
    // a store without checksums is checked first, one with them as it is read.
    st.Database().CheckIntactOnce();
    DnCache dns(st);
    out << "version: 1\n";
    // rpath order: every object after its parent, siblings by name.
    Stmt objects(st.Database(), "SELECT id, parent, rdn, naming FROM objects ORDER BY rpath");
    while (objects.Step()) {
      int64_t id = objects.Int(0);
      const std::string dn = dns.Child(id, objects.Int(1), objects.Text(2), objects.Text(3));
      WriteEntry(st, dns, dn, id, out);
    }
    out.flush();
    if (!out) throw AdminError("the LDIF could not be written");
  });
}

}  // namespace dirclient
