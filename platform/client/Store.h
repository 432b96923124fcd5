// One tree's store: objects and their attribute values in a SQLite database
// under the client home. Callers hold a Transaction for every change.
//
// Store formats. This build makes format 5 and reads every one of them:
//   1  the value indexes (vals_norm, vals_num, vals_ref) hold no object.
//   2  format 1 with the value key index vals_key(obj, attr, norm).
//   3  the value indexes end in the value's object; object names (syntax 1)
//      are in vals_ref alone and vals_norm serves look-ups by key, so there
//      is no vals_key (one beside them, or object names in vals_norm too,
//      change no answer).
//   4  format 3 with objects.chain_stored: an object marked 0 there has the
//      classes of its class chain implied by its class, not stored as rows.
//   5  format 4 with a checksum at the end of every page (PageChecks.h).
// Opening a store changes nothing in it. Before the first write of a
// program, one of format 1 to 4 is checked whole and rebuilt with the
// checksums (Db::AddPageChecks), held alone throughout; a store that fails
// the check is refused as damaged, and one that another program has open at
// that moment is rebuilt by a later writer. Before that write too, one of
// format 1 gets vals_key (as format 2 has), and one of format 1 to 3
// chain_stored, every object marked 1 (each class a row): new objects then
// go in as in format 4, the value indexes stay as they were. With the
// indexes of format 1 and 2 a search starts from the values. A store
// records its format once it is format 5 (kStoreFormat).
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
#include "platform/client/StoreFormat.h"
#include "platform/client/Values.h"

namespace dirclient {

/// Records kStoreFormat in a store of that format (no transaction of its own needed).
void StampStoreFormat(Db& db);

constexpr int64_t kRootId = 0;  // "[Root]": no row of its own

/// The part an object of this rdn adds to its parent's rpath (TreeStore::RPath).
std::string RPathPart(const std::string& rdn);

/// Why a store is damaged whose value of attr (its schema name) on object
/// (a dotted name) does not read as the attribute's syntax says.
std::string UnreadableValue(const std::string& object, const std::string& attr);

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
  /// Whether the value indexes of searches end in the value's object
  /// (format 3 and 4): only then is one object's value a point look-up there.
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
  /// child of that name already (without case). Unless chainStored, the
  /// classes of cls's chain are its "Object Class" values without rows of
  /// their own (only when MayImplyChains).
  int64_t AddObject(int64_t parent, const std::string& parentRpath, const std::string& rdn,
                    const std::string& naming, const std::string& cls, bool chainStored);
  /// Whether objects of this store may have the classes of their class chain
  /// implied, not stored (format 4): a store of format 1 to 3 keeps a row for
  /// every class until it is opened once where it can be written.
  bool MayImplyChains();
  /// The classes of id's chain that are its "Object Class" values without
  /// rows (empty when they are rows, as in every object of format 1 to 3).
  std::vector<const ClassDef*> ImpliedChain(int64_t id);
  /// For a search on objects "o": true where o's implied classes hold one
  /// whose key passes normTest (a test of a column norm, such as "= ?");
  /// "" when the store implies none.
  std::string ImpliedClassCondition(const std::string& normTest);
  void Touch(int64_t id);

  /// Values of one attribute (schema name) or, attr empty, of all attributes,
  /// in stored order; hidden attributes only when asked by name. Implied
  /// classes come first among the classes, as they were made first.
  std::vector<StoredValue> Values(int64_t id, const std::string& attr);
  /// The keys (KeysOf(v).norm) of the values Values(id, "") gives, with the
  /// schema name of each one's attribute, nothing decoded.
  std::vector<std::pair<std::string, std::string>> ValueKeysOf(int64_t id);
  /// A row of id's attr as DecodeValue reads it. One that does not read, or
  /// is of another syntax than attr's, is damage (SqlError, SQLITE_CORRUPT)
  /// that names the object and the attribute.
  Value ReadValue(int64_t id, const AttrDef& attr, uint32_t syntax, const std::string& data, int64_t ref);
  void AddValue(int64_t id, const AttrDef& attr, const Value& v);
  struct NewValue {
    const AttrDef* attr;
    const Value* value;
    const ValueKeys* keys = nullptr;  // KeysOf(*value) when the caller has it
  };
  /// As AddValue for each, in order, in fewer statements.
  void AddValues(int64_t id, const std::vector<NewValue>& values);
  /// The first stored row of attr that is the same value as v (same syntax
  /// and key), 0 when there is none: one index look-up, nothing decoded. An
  /// implied class is a row below 0.
  int64_t FindValueRow(int64_t id, const AttrDef& attr, const Value& v);
  /// Removes the first value of attr that is the same value as v; false when
  /// there is none.
  bool RemoveValue(int64_t id, const AttrDef& attr, const Value& v);
  bool HasValues(int64_t id, const AttrDef& attr);
  /// The highest value row id (0 for none): while no row is removed, rows
  /// added later have higher ones.
  int64_t LastValueRow();
  void ClearAttr(int64_t id, const AttrDef& attr);
  /// Makes id's implied classes rows, before the classes stored already (as
  /// format 1 to 3 hold them), so that one of them can be removed.
  void StoreChainOf(int64_t id);

 private:
  void PrepareForWrites();
  bool ChangedUnlessHeld(const char* sql);
  void ProbeIndexes();
  /// The connection's own table of every class's chain for searches.
  void PrepareImpliedChains();
  bool HasChainColumn();
  void MarkChainStored(int64_t id);  // every class of id is a row
  bool IsClassAttr(const std::string& attrName) const;
  /// A prepared statement kept for the store's life, reset for a new use.
  Stmt& Q(const std::string& sql);
  /// Up to this many rows go in one statement: a statement's own cost (its
  /// start, cursors, end) is as much as a row's.
  static constexpr size_t kRowsPerInsert = 16;
  /// The statement that adds this many value rows (1 to kRowsPerInsert), as Q
  /// gives it but without building and looking up its text on every row.
  Stmt& InsertValues(size_t rows);

  Db db_;
  std::string tree_;
  bool indexesHoldObject_ = true;
  bool keyIndexMissing_ = false;  // format 1 until its first write
  int64_t recordedFormat_ = 0;    // as the file records it (0: not recorded)
  bool chainsImplied_ = false;  // the objects have the chain_stored column
  int64_t schemaVersion_ = -1;  // when chainsImplied_ was last probed
  std::unordered_map<std::string, std::unique_ptr<Stmt>> cache_;
  std::array<Stmt*, kRowsPerInsert + 1> insertValues_{};  // by rows, owned by cache_
};

}  // namespace dirclient
