// One tree's store: objects and their attribute values in a SQLite database
// under the client home. Callers hold a Transaction for every change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/client/Schema.h"
#include "platform/client/Sql.h"
#include "platform/client/Values.h"

namespace dirclient {

constexpr int64_t kRootId = 0;  // "[Root]": no row of its own

struct ObjectRow {
  int64_t id = kRootId;
  int64_t parent = kRootId;
  std::string rdn;     // the leaf name as created
  std::string naming;  // the naming type of typed names ("CN", "OU", ...)
  std::string cls;     // base class
  int64_t mtime = 0;
};

struct StoredValue {
  int64_t rowId = 0;
  std::string attr;  // schema name
  Value value;
};

class TreeStore;

/// Dotted names (as TreeStore::DottedName gives them) while one reply is
/// built: the name of each parent is built once, not ancestor by ancestor for
/// every object or value below it.
class NameCache {
 public:
  NameCache(TreeStore& st, bool typed) : st_(st), typed_(typed) {}
  std::string Of(int64_t id);
  std::string OfRow(const ObjectRow& row);
  /// Only the object's own part ("alice", or "CN=alice" typed), escaped.
  std::string LeafOf(const ObjectRow& row) const;

 private:
  std::string ParentName(int64_t parent, int depth);
  std::string Build(const ObjectRow& row, int depth);

  TreeStore& st_;
  bool typed_;
  std::unordered_map<int64_t, std::string> parents_;
};

class TreeStore {
 public:
  /// The store file of tree in home ("" when tree is not a usable tree name).
  static std::string PathFor(const std::string& home, const std::string& tree);
  /// Opens the store; create makes it (with the schema) when missing.
  /// Throws SqlError (Damaged() for a file that is no tree store).
  TreeStore(const std::string& path, const std::string& tree, bool create);

  Db& Database() { return db_; }
  const Schema& SchemaOf() const { return Schema::Builtin(); }
  const std::string& TreeName() const { return tree_; }
  /// Whether the value indexes of searches end in the value's object, as in
  /// the stores this build makes: only then is one object's value a point look-up there.
  bool SearchIndexesHoldObject() const { return indexesHoldObject_; }

  /// For a bulk load into a new tree, inside its transaction: the indexes
  /// of searches go, and BuildSearchIndexes makes them anew once the rows are
  /// in (SQLite builds an index from sorted rows much faster than it grows one
  /// by a million scattered inserts). Meanwhile a value is found among its
  /// object's values only; BuildReferenceIndex makes the index of object
  /// names first, for a step that looks up names in large groups.
  void DropSearchIndexes();
  void BuildReferenceIndex();
  void BuildSearchIndexes();

  bool Get(int64_t id, ObjectRow& out);
  /// The child of parent named rdn (without case).
  bool Child(int64_t parent, const std::string& rdn, ObjectRow& out);
  /// Leaf-first parts from the root; -1 when an object on the way is missing.
  int64_t Resolve(const std::vector<std::string>& partsLeafFirst);
  /// Absolute dotted name without leading "." ("[Root]" for the root).
  std::string DottedName(int64_t id, bool typed);
  /// Leaf-first rows from id up to its top object.
  std::vector<ObjectRow> Ancestry(int64_t id);
  std::vector<ObjectRow> Children(int64_t parent);
  int64_t ChildCount(int64_t id);
  /// The key that orders and bounds subtrees ("" for the root).
  std::string RPath(int64_t id);

  /// parentRpath: RPath(parent). The new object's id, 0 when parent has a
  /// child of that name already (without case).
  int64_t AddObject(int64_t parent, const std::string& parentRpath, const std::string& rdn,
                    const std::string& naming, const std::string& cls);
  void Touch(int64_t id);

  /// Values of one attribute (schema name) or, attr empty, of all attributes,
  /// in stored order; hidden attributes only when asked by name.
  std::vector<StoredValue> Values(int64_t id, const std::string& attr);
  /// The keys (KeysOf(v).norm) of the values Values(id, "") gives, with the
  /// schema name of each one's attribute, nothing decoded.
  std::vector<std::pair<std::string, std::string>> ValueKeysOf(int64_t id);
  void AddValue(int64_t id, const AttrDef& attr, const Value& v);
  struct NewValue {
    const AttrDef* attr;
    const Value* value;
    const ValueKeys* keys = nullptr;  // KeysOf(*value) when the caller has it
  };
  /// As AddValue for each, in order, in fewer statements.
  void AddValues(int64_t id, const std::vector<NewValue>& values);
  /// The first stored row of attr that is the same value as v (same syntax
  /// and key), 0 when there is none: one index look-up, nothing decoded.
  int64_t FindValueRow(int64_t id, const AttrDef& attr, const Value& v);
  bool HasValues(int64_t id, const AttrDef& attr);
  /// The highest value row id (0 for none): while no row is removed, rows
  /// added later have higher ones.
  int64_t LastValueRow();
  void RemoveValueRow(int64_t rowId);
  void ClearAttr(int64_t id, const AttrDef& attr);

 private:
  void AddMissingIndexes(bool fresh);
  /// A prepared statement kept for the store's life, reset for a new use.
  Stmt& Q(const std::string& sql);
  /// Up to this many rows go in one statement: a statement's own cost (its
  /// start, cursors, end) was as much as a row's.
  static constexpr size_t kRowsPerInsert = 16;
  /// The statement that adds this many value rows (1 to kRowsPerInsert), as Q
  /// gives it but without building and looking up its text on every row.
  Stmt& InsertValues(size_t rows);

  Db db_;
  std::string tree_;
  bool indexesHoldObject_ = true;
  std::unordered_map<std::string, std::unique_ptr<Stmt>> cache_;
  std::array<Stmt*, kRowsPerInsert + 1> insertValues_{};  // by rows, owned by cache_
};

}  // namespace dirclient
