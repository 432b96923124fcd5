// A tree's store file seen from outside the client library, for the tests of
// damaged stores: its pages as SQLite lists them, read through SQLite's own
// file layer (which does not look at the checksums), and one page at a time
// harmed the ways disks, crashes and misdirected writes harm files.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using StoreRows = std::vector<std::string>;

/// The answer of sql on the file, one line per row, columns joined by blanks.
StoreRows QueryStoreFile(const std::string& path, const std::string& sql);

/// Member pairs (group, user) on one side that the other side lacks: the
/// group's "Member" against the user's "Group Membership" and "Security
/// Equals" to a group, both ways. Empty when every member has all three sides.
StoreRows HalfMembers(const std::string& path);

enum class Harm { kInverted, kZeroed, kMisplaced };
inline constexpr Harm kHarms[] = {Harm::kInverted, Harm::kZeroed, Harm::kMisplaced};
const char* HarmName(Harm harm);

struct StorePage {
  int64_t number;    // from 1
  std::string type;  // dbstat's: internal, leaf, overflow
};

/// The bytes of a store file kept as they were when made, all of the store
/// in the file (no log): pages of it are harmed in the file and put back.
class StoreImage {
 public:
  explicit StoreImage(const std::string& path);
  const std::string& Path() const { return path_; }
  int64_t PageCount() const { return static_cast<int64_t>(whole_.size()) / pageSize_; }
  /// The pages of one table or index (the name dbstat gives it) of a type, by number.
  std::vector<StorePage> Pages(const std::string& btree, const std::string& type) const;
  /// The name of the table or index that page number belongs to ("" for none: a free page).
  std::string BtreeOf(int64_t number) const;
  /// Page number as kept, harmed: 8 bytes inverted at a random place, all
  /// zeros, or the bytes of another page picked at random.
  std::string Harmed(int64_t number, Harm harm, std::mt19937& random) const;
  /// Writes bytes over page number of the file.
  void Write(int64_t number, const std::string& bytes) const;
  /// Page number of the file as kept.
  void PutBack(int64_t number) const { Write(number, Page(number)); }
  /// The whole file as kept, and no log beside it.
  void PutBackWhole() const;

 private:
  std::string Page(int64_t number) const;

  std::string path_;
  std::string whole_;
  int64_t pageSize_ = 0;
};
