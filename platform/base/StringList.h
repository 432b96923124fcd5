// StringList: the ordered list of texts that nearly every routine hands back.
//
// Each entry is a text with an optional owned object (freed with the entry)
// or a plain number in its object slot (no object, nothing freed). Look-ups
// and sorting ignore case by CompareText: the letters A to Z match a to z,
// every other byte compares by its value. Look-ups use an index, so adding n
// entries with a duplicate check costs O(n), not O(n^2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Base of every object a list entry may own.
struct ListObject {
  virtual ~ListObject() = default;
};

/// <0, 0, >0 like strcmp, ignoring the case of A to Z.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
/// A to Z turned into a to z; nothing else changes.
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
/// Every occurrence of from (not empty) replaced by to, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
/// Removes leading and trailing characters of code 32 or below.
std::string TrimControl(std::string_view text);

class StringList {
 public:
  enum class Duplicates { Accept, Ignore, Error };

  StringList() = default;
  StringList(std::initializer_list<std::string> texts);
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;
  StringList(StringList&&) = default;
  StringList& operator=(StringList&&) = default;

  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const std::string& operator[](size_t i) const { return entries_.at(i).text; }
  const std::string& Text(size_t i) const { return entries_.at(i).text; }
  void SetText(size_t i, std::string text);

  /// The owned object of entry i, or null.
  ListObject* Object(size_t i) const { return entries_.at(i).object.get(); }
  template <class T>
  T* ObjectAs(size_t i) const { return dynamic_cast<T*>(Object(i)); }
  /// The number in entry i's object slot (0 when none was put there).
  intptr_t Number(size_t i) const { return entries_.at(i).number; }
  /// Puts a number into entry i's object slot; the text and order stay.
  void SetNumber(size_t i, intptr_t number) { entries_.at(i).number = number; }

  /// Adds at the end, or at the sorted place when Sorted(). With
  /// Duplicates::Ignore a text already present (any case) is not added and the
  /// index of the present one is returned; with Duplicates::Error that throws
  /// std::invalid_argument. Returns the new entry's index.
  size_t Add(std::string text);
  size_t Add(std::string text, std::unique_ptr<ListObject> object);
  size_t AddNumber(std::string text, intptr_t number);
  void Insert(size_t i, std::string text);
  void Delete(size_t i);
  void Clear();

  /// Index of the first entry equal to text without regard to case, or -1.
  long IndexOf(std::string_view text) const;
  bool Contains(std::string_view text) const { return IndexOf(text) >= 0; }

  /// Sorts by CompareText; entries keep their objects; equal texts keep order.
  void Sort();
  /// Deletes every entry equal (any case) to the one before it: after Sort,
  /// the first entry added of each text stays.
  void DeleteRepeats();
  bool Sorted() const { return sorted_; }
  /// A sorted list keeps itself sorted on every Add.
  void SetSorted(bool sorted);
  void SetDuplicates(Duplicates d) { duplicates_ = d; }

  std::vector<std::string> Texts() const;
  /// The texts joined by sep (no trailing sep).
  std::string Join(std::string_view sep) const;

 private:
  struct Entry {
    std::string text;
    std::unique_ptr<ListObject> object;
    intptr_t number = 0;
  };
  size_t Place(Entry entry);
  void InvalidateIndex() { indexValid_ = false; }
  void BuildIndex() const;

  std::vector<Entry> entries_;
  bool sorted_ = false;
  Duplicates duplicates_ = Duplicates::Accept;
  mutable std::unordered_map<std::string, size_t> index_;  // folded text -> first index
  mutable bool indexValid_ = false;
};

/// A value text of an integer attribute as a signed 32-bit integer, for
/// the writers and the filter parser alike: leading blanks, an optional
/// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x"
/// (any case). Hexadecimal takes a 32-bit pattern (up to FFFFFFFF); a
/// decimal number beyond the signed 32-bit range, empty text or any other
/// character gives nullopt.
std::optional<int32_t> TextToDirInteger(std::string_view text);
