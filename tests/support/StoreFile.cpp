/*
 * Reads and harms store files behind the client library's back. QueryStoreFile runs read-only SQL
 * and gives rows as text; HalfMembers compares the three membership links with it. StoreImage
 * copies the file's bytes when constructed, so Harmed and Write can spoil one page at a time and
 * PutBack or PutBackWhole can restore it. Page numbers come from SQLite's dbstat table and count
 * from 1: page n starts at byte (n - 1) times the page size.
 */
#include "tests/support/StoreFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace fs = std::filesystem;

StoreRows QueryStoreFile(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  StoreRows rows;
  // Failures are EXPECTs: on an open or prepare error the test is marked failed and the loop below
  // finds no row, so an empty list comes back.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* text = sqlite3_column_text(st, c);
      // A NULL column becomes empty text, while the blank stays; e.g. a row (5, NULL) gives "5 ".
      row += (c ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

StoreRows HalfMembers(const std::string& path) {
  // NOT INDEXED makes SQLite scan the table itself, so a damaged index can neither hide nor add
  // pairs.
  const std::string members = "SELECT obj, ref FROM vals NOT INDEXED WHERE attr = 'member'";
  const std::string memberships = "SELECT ref, obj FROM vals NOT INDEXED WHERE attr = 'group membership'";
  const std::string equivalences =
      "SELECT ref, obj FROM vals NOT INDEXED WHERE attr = 'security equals' AND ref IN "
      "(SELECT id FROM objects NOT INDEXED WHERE class_norm = 'group')";
  StoreRows half;
  // The column order makes every query give (group, user) pairs; for each tuple, EXCEPT keeps the
  // pairs of the first query that the second lacks, listed as e.g. "member only: 12 34".
  for (const auto& [side, one, other] :
       {std::tuple{"member only", members, memberships}, std::tuple{"membership only", memberships, members},
        std::tuple{"no equivalence", members, equivalences},
        std::tuple{"equivalence only", equivalences, members}})
    for (const std::string& pair : QueryStoreFile(path, one + " EXCEPT " + other))
      half.push_back(side + (": " + pair));
  return half;
}

const char* HarmName(Harm harm) {
  switch (harm) {
    case Harm::kInverted:
      return "8 bytes inverted";
    case Harm::kZeroed:
      return "zeroed";
    case Harm::kMisplaced:
      return "another page's bytes";
  }
  return "";
}

StoreImage::StoreImage(const std::string& path) : path_(path) {
  std::ifstream in(path, std::ios::binary);
  whole_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const StoreRows size = QueryStoreFile(path, "PRAGMA page_size");
  // Without an answer the page size becomes 1, so PageCount gives the byte count instead of
  // dividing by zero.
  pageSize_ = size.empty() ? 1 : std::stoll(size[0]);
}

std::vector<StorePage> StoreImage::Pages(const std::string& btree, const std::string& type) const {
  std::vector<StorePage> pages;
  for (const std::string& number :
       QueryStoreFile(path_, "SELECT pageno FROM dbstat WHERE name = '" + btree + "' AND pagetype = '" +
                                 type + "' ORDER BY pageno"))
    pages.push_back({std::stoll(number), type});
  return pages;
}

std::string StoreImage::BtreeOf(int64_t number) const {
  const StoreRows name =
      QueryStoreFile(path_, "SELECT name FROM dbstat WHERE pageno = " + std::to_string(number));
  return name.empty() ? "" : name[0];
}

std::string StoreImage::Page(int64_t number) const {
  const auto size = static_cast<size_t>(pageSize_);
  // With 4096-byte pages, page 3 is the bytes from 8192 to 12287.
  return whole_.substr(static_cast<size_t>(number - 1) * size, size);
}

std::string StoreImage::Harmed(int64_t number, Harm harm, std::mt19937& random) const {
  std::string bytes = Page(number);
  switch (harm) {
    case Harm::kInverted: {
      // The 8 inverted bytes start anywhere from 0 to size - 8, so the run stays inside the page.
      const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 8)(random);
      for (size_t i = at; i < at + 8; ++i) bytes[i] = static_cast<char>(~bytes[i]);
      break;
    }
    case Harm::kZeroed:
      bytes.assign(bytes.size(), '\0');
      break;
    case Harm::kMisplaced: {
      int64_t other = number;
      while (other == number) other = std::uniform_int_distribution<int64_t>(1, PageCount())(random);
      bytes = Page(other);
      break;
    }
  }
  return bytes;
}

void StoreImage::Write(int64_t number, const std::string& bytes) const {
  std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
  // The same offset as Page; opening for input too keeps the rest of the file as it is.
  f.seekp((number - 1) * pageSize_);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void StoreImage::PutBackWhole() const {
  // The -wal and -shm files go first, so SQLite cannot replay a leftover log over the restored
  // bytes.
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(path_ + suffix);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << whole_;
}
