#include "platform/client/Store.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "platform/client/DirClient.h"
#include "platform/client/Names.h"

namespace dirclient {

namespace {

constexpr char kSep = '\x01';  // ends each part of an rpath; sorts below every name byte

const char* kCreate = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, rdn TEXT NOT NULL,
  rdn_norm TEXT NOT NULL, naming TEXT NOT NULL, class TEXT NOT NULL, class_norm TEXT NOT NULL,
  rpath BLOB NOT NULL UNIQUE, mtime INTEGER NOT NULL, chain_stored INTEGER NOT NULL DEFAULT 1);
CREATE UNIQUE INDEX IF NOT EXISTS objects_child ON objects(parent, rdn_norm);
CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, obj INTEGER NOT NULL, attr TEXT NOT NULL,
  syntax INTEGER NOT NULL, data BLOB NOT NULL, norm TEXT, num INTEGER, ref INTEGER);
CREATE INDEX IF NOT EXISTS vals_obj ON vals(obj, attr, id);
)sql";

// The indexes of searches across objects (format 4, Store.h), which also
// find one value of an object by its key (vals_norm) or its object
// (vals_ref). Writes go to them in no useful order, so a bulk load builds
// them at its end instead. Each holds the value's object too, so that a
// filter's objects come from the index alone, not from a look-up of every
// matching row. Object names (syntax 1) are in vals_ref alone: in vals_norm
// too they would be pages more to write per member added.
const char* kReferenceIndex = "CREATE INDEX IF NOT EXISTS vals_ref ON vals(attr, ref, obj) WHERE ref IS NOT NULL";
const char* kOtherSearchIndexes = R"sql(
CREATE INDEX IF NOT EXISTS objects_class ON objects(class_norm);
CREATE INDEX IF NOT EXISTS vals_norm ON vals(attr, norm, obj) WHERE syntax <> 1;
CREATE INDEX IF NOT EXISTS vals_num ON vals(attr, num, obj) WHERE num IS NOT NULL;
)sql";

bool ReadRow(Stmt& s, ObjectRow& out) {
  if (!s.Step()) return false;
  out.id = s.Int(0);
  out.parent = s.Int(1);
  out.rdn = s.Text(2);
  out.naming = s.Text(3);
  out.cls = s.Text(4);
  out.mtime = s.Int(5);
  return true;
}

const char* kCols = "SELECT id, parent, rdn, naming, class, mtime FROM objects ";

const char* kClassAttr = "object class";  // as vals.attr holds it

Value ClassValue(const ClassDef& c) {
  Value v;
  v.syntax = SYN_CLASS_NAME;
  v.texts = {c.name};
  return v;
}

}  // namespace

std::string RPathPart(const std::string& rdn) { return Lower(rdn) + kSep; }

std::string UnreadableValue(const std::string& object, const std::string& attr) {
  return "a value of \"" + attr + "\" of the object " + object + " does not read as its syntax says";
}

void StampStoreFormat(Db& db) {
  db.Exec("PRAGMA application_id=" + std::to_string(kStoreApplicationId));
  db.Exec("PRAGMA user_version=" + std::to_string(kStoreFormat));
}

std::string TreeStore::PathFor(const std::string& home, const std::string& tree) {
  if (tree.empty() || tree.size() > kMaxTreeName) return "";
  for (char c : tree)
    if (c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 32) return "";
  return home + "/" + Lower(tree) + ".tree";
}

TreeStore::TreeStore(const std::string& path, const std::string& tree, bool create)
    : db_(path, create), tree_(tree) {
  Stmt& probe = Q("SELECT count(*) FROM sqlite_master WHERE name='meta'");
  probe.Step();
  bool fresh = probe.Int(0) == 0;
  probe.Reset();
  if (fresh) {
    if (!create) throw SqlError(SQLITE_NOTADB, path, "the file holds no tree");
    Transaction t(db_);
    db_.Exec(kCreate);
    BuildSearchIndexes();
    Stmt& put = Q("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    put.Bind(1, std::string("tree")).Bind(2, tree).Run();
    put.Bind(1, std::string("schema")).Bind(2, Schema::BuiltinText()).Run();
    StampStoreFormat(db_);
    recordedFormat_ = kStoreFormat;
    t.Commit();
  } else {
    recordedFormat_ = db_.RecordedFormat();
  }
  ProbeIndexes();
  PrepareImpliedChains();
  // Only a program that is about to write changes the file of an older format.
  if (!fresh) db_.SetBeforeFirstWrite([this] { PrepareForWrites(); });
  Stmt& name = Q("SELECT value FROM meta WHERE key='tree'");
  if (name.Step()) tree_ = name.Text(0);
  name.Reset();
}

// A store of an older format gets its checksums (the file held alone), then
// what format 4 adds, before the first write of a program; one held by
// another program keeps working without them, and a later writer adds them.
// A store of format 1 gets the value key index, so membership writes stay
// point look-ups there too (a store whose vals_norm holds the object, format
// 3 and 4, needs none). Every class of an object's chain as a row of its own
// is four rows for a bare "User", nearly half of a user's: an object made by
// this build holds only its other classes as rows, and a store of format 1
// to 3 gets the column that says so (format 4), every object there marked as
// holding all of its classes.
void TreeStore::PrepareForWrites() {
  if (!db_.PagesChecked()) db_.AddPageChecks();
  if (keyIndexMissing_ && ChangedUnlessHeld("CREATE INDEX IF NOT EXISTS vals_key ON vals(obj, attr, norm)"))
    keyIndexMissing_ = false;
  // MayImplyChains looks again when the column could not be added now.
  if (!MayImplyChains() && ChangedUnlessHeld("ALTER TABLE objects ADD COLUMN chain_stored INTEGER NOT NULL DEFAULT 1"))
    chainsImplied_ = true;
  if (db_.PagesChecked() && chainsImplied_ && recordedFormat_ != kStoreFormat) {
    StampStoreFormat(db_);
    recordedFormat_ = kStoreFormat;
  }
}

// A change to the schema of an older format: false, nothing changed, while
// another program holds the store (or it is read only).
bool TreeStore::ChangedUnlessHeld(const char* sql) {
  try {
    db_.CheckIntactOnce();
    db_.Exec(sql);
    return true;
  } catch (const SqlError& e) {
    if (e.Damaged()) throw;
    return false;
  }
}

void TreeStore::ProbeIndexes() {
  Stmt& probe = Q(
      "SELECT (SELECT count(*) FROM sqlite_master WHERE type='index' AND name='vals_key'),"
      " (SELECT count(*) FROM pragma_index_info('vals_norm')), (SELECT count(*) FROM pragma_index_info('vals_ref'))");
  probe.Step();
  keyIndexMissing_ = probe.Int(0) == 0 && probe.Int(1) < 3;
  indexesHoldObject_ = probe.Int(1) == 3 && probe.Int(2) == 3;
  probe.Reset();
}

// The connection's own table of every class's chain, for searches.
void TreeStore::PrepareImpliedChains() {
  chainsImplied_ = HasChainColumn();
  db_.Exec("CREATE TEMP TABLE IF NOT EXISTS class_chains(cls TEXT NOT NULL, norm TEXT NOT NULL)");
  Stmt& put = Q("INSERT INTO temp.class_chains(cls, norm) VALUES(?, ?)");
  for (const ClassDef& c : SchemaOf().Classes())
    for (const ClassDef* member : SchemaOf().Chain(c))
      put.Bind(1, Lower(c.name)).Bind(2, KeysOf(ClassValue(*member)).norm).Run();
}

bool TreeStore::MayImplyChains() {
  if (chainsImplied_) return true;
  // Another program may have added the column since this one looked.
  Stmt& version = Q("PRAGMA schema_version");
  version.Step();
  const int64_t now = version.Int(0);
  version.Reset();
  if (now == schemaVersion_) return false;
  schemaVersion_ = now;
  chainsImplied_ = HasChainColumn();
  return chainsImplied_;
}

bool TreeStore::HasChainColumn() {
  Stmt& probe = Q("SELECT count(*) FROM pragma_table_info('objects') WHERE name='chain_stored'");
  probe.Step();
  const bool has = probe.Int(0) == 1;
  probe.Reset();
  return has;
}

void TreeStore::MarkChainStored(int64_t id) {
  Stmt& mark = Q("UPDATE objects SET chain_stored=1 WHERE id=?");
  mark.Bind(1, id).Run();
}

bool TreeStore::IsClassAttr(const std::string& attrName) const { return Lower(attrName) == kClassAttr; }

std::vector<const ClassDef*> TreeStore::ImpliedChain(int64_t id) {
  std::vector<const ClassDef*> chain;
  if (id == kRootId || !MayImplyChains()) return chain;
  Stmt& s = Q("SELECT class FROM objects WHERE id=? AND chain_stored=0");
  s.Bind(1, id);
  if (s.Step())
    if (const ClassDef* base = SchemaOf().Class(s.Text(0))) chain = SchemaOf().Chain(*base);
  s.Reset();
  return chain;
}

std::string TreeStore::ImpliedClassCondition(const std::string& normTest) {
  if (!MayImplyChains()) return "";
  return "(o.chain_stored = 0 AND o.class_norm IN (SELECT cls FROM temp.class_chains WHERE norm " + normTest +
         "))";
}

void TreeStore::DropSearchIndexes() {
  db_.Exec(
      "DROP INDEX IF EXISTS objects_class; DROP INDEX IF EXISTS vals_norm; DROP INDEX IF EXISTS vals_num;"
      "DROP INDEX IF EXISTS vals_ref;");
}

void TreeStore::BuildReferenceIndex() { db_.Exec(kReferenceIndex); }

void TreeStore::BuildSearchIndexes() {
  BuildReferenceIndex();
  db_.Exec(kOtherSearchIndexes);
}

int64_t TreeStore::LastValueRow() {
  Stmt& s = Q("SELECT coalesce(max(id), 0) FROM vals");
  s.Step();
  int64_t last = s.Int(0);
  s.Reset();
  return last;
}

bool TreeStore::Get(int64_t id, ObjectRow& out) {
  if (id == kRootId) {
    out = ObjectRow{};
    out.cls = "Tree Root";
    out.rdn = "[Root]";
    return true;
  }
  Stmt& s = Q(std::string(kCols) + "WHERE id=?");
  s.Bind(1, id);
  bool found = ReadRow(s, out);
  s.Reset();
  return found;
}

bool TreeStore::Child(int64_t parent, const std::string& rdn, ObjectRow& out) {
  Stmt& s = Q(std::string(kCols) + "WHERE parent=? AND rdn_norm=?");
  s.Bind(1, parent).Bind(2, Lower(rdn));
  bool found = ReadRow(s, out);
  s.Reset();
  return found;
}

int64_t TreeStore::Resolve(const std::vector<std::string>& parts) {
  Stmt& s = Q("SELECT id FROM objects WHERE parent=? AND rdn_norm=?");
  int64_t id = kRootId;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    s.Bind(1, id).Bind(2, Lower(*it));
    if (!s.Step()) return -1;
    id = s.Int(0);
    s.Reset();
  }
  return id;
}

std::vector<ObjectRow> TreeStore::Ancestry(int64_t id) {
  std::vector<ObjectRow> rows;
  ObjectRow row;
  while (id != kRootId && rows.size() < 1024 && Get(id, row)) {
    rows.push_back(row);
    id = row.parent;
  }
  return rows;
}

std::string TreeStore::DottedName(int64_t id, bool typed) {
  if (id == kRootId) return "[Root]";
  std::string out;
  for (const auto& row : Ancestry(id)) {
    if (!out.empty()) out += '.';
    if (typed && !row.naming.empty()) out += row.naming + "=";
    out += EscapeDottedPart(row.rdn);
  }
  return out;
}

std::string NameCache::Of(int64_t id) {
  if (id == kRootId) return "[Root]";
  ObjectRow row;
  return st_.Get(id, row) ? OfRow(row) : std::string();
}

std::string NameCache::OfRow(const ObjectRow& row) { return Build(row, 0); }

std::string NameCache::LeafOf(const ObjectRow& row) const {
  std::string leaf = EscapeDottedPart(row.rdn);
  return typed_ && !row.naming.empty() ? row.naming + "=" + leaf : leaf;
}

// As DottedName: up to 1024 parts, and a missing parent ends the name.
std::string NameCache::Build(const ObjectRow& row, int depth) {
  std::string leaf = LeafOf(row);
  if (row.parent == kRootId || depth >= 1023) return leaf;
  std::string parent = ParentName(row.parent, depth + 1);
  return parent.empty() ? leaf : leaf + "." + parent;
}

std::string NameCache::ParentName(int64_t parent, int depth) {
  auto it = parents_.find(parent);
  if (it != parents_.end()) return it->second;
  ObjectRow row;
  std::string name = st_.Get(parent, row) ? Build(row, depth) : std::string();
  parents_.emplace(parent, name);
  return name;
}

std::vector<ObjectRow> TreeStore::Children(int64_t parent) {
  Stmt& s = Q(std::string(kCols) + "WHERE parent=? ORDER BY rdn_norm");
  s.Bind(1, parent);
  std::vector<ObjectRow> rows;
  ObjectRow row;
  while (ReadRow(s, row)) rows.push_back(row);
  return rows;
}

int64_t TreeStore::ChildCount(int64_t id) {
  Stmt& s = Q("SELECT count(*) FROM objects WHERE parent=?");
  s.Bind(1, id);
  s.Step();
  int64_t n = s.Int(0);
  s.Reset();
  return n;
}

std::string TreeStore::RPath(int64_t id) {
  if (id == kRootId) return "";
  Stmt& s = Q("SELECT rpath FROM objects WHERE id=?");
  s.Bind(1, id);
  std::string rpath = s.Step() ? s.Text(0) : std::string();
  s.Reset();
  return rpath;
}

int64_t TreeStore::AddObject(int64_t parent, const std::string& parentRpath, const std::string& rdn,
                             const std::string& naming, const std::string& cls, bool chainStored) {
  std::string rpath = parentRpath + RPathPart(rdn);
  // A store without the column stores every chain.
  Stmt& s = chainStored
                ? Q("INSERT INTO objects(parent, rdn, rdn_norm, naming, class, class_norm, rpath, mtime) "
                    "VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
                : Q("INSERT INTO objects(parent, rdn, rdn_norm, naming, class, class_norm, rpath, mtime, "
                    "chain_stored) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0)");
  s.Bind(1, parent).Bind(2, rdn).Bind(3, Lower(rdn)).Bind(4, naming).Bind(5, cls).Bind(6, Lower(cls));
  s.BindBlob(7, rpath).Bind(8, static_cast<int64_t>(std::time(nullptr)));
  try {
    s.Step();
  } catch (const SqlError& e) {
    // The unique indexes on the name below the parent refused it: SQLite
    // undoes the one statement, the transaction goes on.
    if (e.Code() == SQLITE_CONSTRAINT) return 0;
    throw;
  }
  return db_.LastId();
}

Stmt& TreeStore::Q(const std::string& sql) {
  auto& slot = cache_[sql];
  if (!slot) slot = std::make_unique<Stmt>(db_, sql);
  slot->Reset();
  return *slot;
}

void TreeStore::Touch(int64_t id) {
  Stmt& s = Q("UPDATE objects SET mtime=? WHERE id=?");
  s.Bind(1, static_cast<int64_t>(std::time(nullptr))).Bind(2, id).Step();
}

std::vector<StoredValue> TreeStore::Values(int64_t id, const std::string& attr) {
  std::vector<StoredValue> out;
  const Schema& schema = SchemaOf();
  std::vector<const ClassDef*> implied;
  if (attr.empty() || IsClassAttr(attr)) implied = ImpliedChain(id);
  auto placeImplied = [&] {
    for (size_t i = 0; i < implied.size(); ++i)
      out.push_back(StoredValue{-static_cast<int64_t>(i) - 1, "Object Class", ClassValue(*implied[i])});
    implied.clear();
  };
  std::string sql = "SELECT id, attr, syntax, data, ref FROM vals WHERE obj=?";
  sql += attr.empty() ? " ORDER BY attr, id" : " AND attr=? ORDER BY id";
  Stmt& s = Q(sql);
  s.Bind(1, id);
  if (!attr.empty()) s.Bind(2, Lower(attr));
  while (s.Step()) {
    if (!implied.empty() && s.Text(1) >= kClassAttr) placeImplied();
    const AttrDef* def = schema.Attr(s.Text(1));
    if (!def || (attr.empty() && def->hidden)) continue;
    StoredValue sv;
    sv.rowId = s.Int(0);
    sv.attr = def->name;
    sv.value = ReadValue(id, *def, static_cast<uint32_t>(s.Int(2)), s.Text(3), s.IsNull(4) ? 0 : s.Int(4));
    out.push_back(std::move(sv));
  }
  placeImplied();
  return out;
}

Value TreeStore::ReadValue(int64_t id, const AttrDef& attr, uint32_t syntax, const std::string& data, int64_t ref) {
  Value v;
  if (syntax != attr.syntax || !DecodeValue(syntax, data, ref, v))
    throw SqlError(SQLITE_CORRUPT, db_.Path(), UnreadableValue(DottedName(id, false), attr.name));
  return v;
}

std::vector<std::pair<std::string, std::string>> TreeStore::ValueKeysOf(int64_t id) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<const ClassDef*> implied = ImpliedChain(id);
  auto placeImplied = [&] {
    for (const ClassDef* c : implied) out.emplace_back("Object Class", KeysOf(ClassValue(*c)).norm);
    implied.clear();
  };
  Stmt& s = Q("SELECT attr, norm FROM vals WHERE obj=? ORDER BY attr, id");
  s.Bind(1, id);
  while (s.Step()) {
    if (!implied.empty() && s.Text(0) >= kClassAttr) placeImplied();
    const AttrDef* def = SchemaOf().Attr(s.Text(0));
    if (def && !def->hidden) out.emplace_back(def->name, s.Text(1));
  }
  placeImplied();
  return out;
}

void TreeStore::AddValue(int64_t id, const AttrDef& attr, const Value& v) { AddValues(id, {{&attr, &v}}); }

Stmt& TreeStore::InsertValues(size_t rows) {
  Stmt*& kept = insertValues_.at(rows);
  if (kept) {
    kept->Reset();
    return *kept;
  }
  std::string sql = "INSERT INTO vals(obj, attr, syntax, data, norm, num, ref) VALUES(?, ?, ?, ?, ?, ?, ?)";
  for (size_t i = 1; i < rows; ++i) sql += ", (?, ?, ?, ?, ?, ?, ?)";
  return *(kept = &Q(sql));
}

void TreeStore::AddValues(int64_t id, const std::vector<NewValue>& values) {
  struct Texts {
    std::string attr, data;
    ValueKeys keys;  // unless the caller's
  };
  std::array<Texts, kRowsPerInsert> texts;  // bound without a copy: they outlive the statement's step
  for (size_t from = 0; from < values.size(); from += kRowsPerInsert) {
    const size_t n = std::min(kRowsPerInsert, values.size() - from);
    Stmt& s = InsertValues(n);
    for (size_t i = 0; i < n; ++i) {
      const Value& v = *values[from + i].value;
      Texts& t = texts[i];
      t.attr = Lower(values[from + i].attr->name);
      t.data = EncodeValue(v);
      const ValueKeys* keys = values[from + i].keys;
      if (!keys) {
        t.keys = KeysOf(v);
        keys = &t.keys;
      }
      const int p = static_cast<int>(i * 7);
      s.Bind(p + 1, id).BindUncopied(p + 2, t.attr).Bind(p + 3, static_cast<int64_t>(v.syntax));
      s.BindBlobUncopied(p + 4, t.data).BindUncopied(p + 5, keys->norm);
      if (keys->hasNum)
        s.Bind(p + 6, keys->num);
      else
        s.BindNull(p + 6);
      if (v.ref)
        s.Bind(p + 7, v.ref);
      else
        s.BindNull(p + 7);
    }
    s.Step();
    s.Reset();  // before texts change
  }
}

int64_t TreeStore::FindValueRow(int64_t id, const AttrDef& attr, const Value& v) {
  if (v.syntax == SYN_CLASS_NAME && IsClassAttr(attr.name)) {
    const std::vector<const ClassDef*> implied = ImpliedChain(id);
    if (!implied.empty()) {
      const std::string key = KeysOf(v).norm;
      for (size_t i = 0; i < implied.size(); ++i)
        if (KeysOf(ClassValue(*implied[i])).norm == key) return -static_cast<int64_t>(i) - 1;
    }
  }
  // An object name is looked up by its object, as vals_ref holds the names
  // in every format (formats 1 and 2 may take vals_key). Other values name
  // vals_norm's condition so that it is taken.
  const char* sql =
      "SELECT id FROM vals WHERE obj=? AND attr=? AND norm=? AND syntax=? AND syntax <> 1 "
      "ORDER BY id LIMIT 1";
  if (v.syntax == SYN_DIST_NAME)
    sql = v.ref ? "SELECT id FROM vals WHERE obj=? AND attr=? AND norm=? AND syntax=? AND ref=? ORDER BY id "
                  "LIMIT 1"
                : "SELECT id FROM vals WHERE obj=? AND attr=? AND norm=? AND syntax=? ORDER BY id LIMIT 1";
  Stmt& s = Q(sql);
  s.Bind(1, id).Bind(2, Lower(attr.name)).Bind(3, KeysOf(v).norm).Bind(4, static_cast<int64_t>(v.syntax));
  if (v.syntax == SYN_DIST_NAME && v.ref) s.Bind(5, v.ref);
  int64_t row = s.Step() ? s.Int(0) : 0;
  s.Reset();
  return row;
}

bool TreeStore::RemoveValue(int64_t id, const AttrDef& attr, const Value& v) {
  int64_t row = FindValueRow(id, attr, v);
  if (row < 0) {
    StoreChainOf(id);
    row = FindValueRow(id, attr, v);
  }
  if (row <= 0) return false;
  Stmt& s = Q("DELETE FROM vals WHERE id=?");
  s.Bind(1, row).Step();
  return true;
}

bool TreeStore::HasValues(int64_t id, const AttrDef& attr) {
  if (IsClassAttr(attr.name) && !ImpliedChain(id).empty()) return true;
  Stmt& s = Q("SELECT 1 FROM vals WHERE obj=? AND attr=? LIMIT 1");
  s.Bind(1, id).Bind(2, Lower(attr.name));
  bool any = s.Step();
  s.Reset();
  return any;
}

void TreeStore::ClearAttr(int64_t id, const AttrDef& attr) {
  if (IsClassAttr(attr.name) && !ImpliedChain(id).empty()) MarkChainStored(id);
  Stmt& s = Q("DELETE FROM vals WHERE obj=? AND attr=?");
  s.Bind(1, id).Bind(2, Lower(attr.name)).Step();
}

void TreeStore::StoreChainOf(int64_t id) {
  const std::vector<const ClassDef*> implied = ImpliedChain(id);
  if (implied.empty()) return;
  const int64_t before = LastValueRow();
  std::vector<Value> values;
  values.reserve(implied.size());
  for (const ClassDef* c : implied) values.push_back(ClassValue(*c));
  const AttrDef* classAttr = SchemaOf().Attr(kClassAttr);
  std::vector<NewValue> rows;
  for (const Value& v : values) rows.push_back({classAttr, &v});
  AddValues(id, rows);
  // The classes stored already were added after the chain: they go after it again.
  Stmt& copy =
      Q("INSERT INTO vals(obj, attr, syntax, data, norm, num, ref) SELECT obj, attr, syntax, data, norm, num, "
        "ref FROM vals WHERE obj=? AND attr=? AND id<=? ORDER BY id");
  copy.Bind(1, id).Bind(2, std::string(kClassAttr)).Bind(3, before).Run();
  Stmt& drop = Q("DELETE FROM vals WHERE obj=? AND attr=? AND id<=?");
  drop.Bind(1, id).Bind(2, std::string(kClassAttr)).Bind(3, before).Run();
  MarkChainStored(id);
}

}  // namespace dirclient
