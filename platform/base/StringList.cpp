/*
 * Case-insensitive text helpers that fold only ASCII letters, a string list, and a parser for
 * 32-bit directory integers. StringList keeps entries in the order they were added or, once
 * sorted, in CompareText order. Place is the single path for Add and AddNumber: it applies the
 * duplicate rule before anything is stored. Lookups use a binary search when the list is sorted,
 * and otherwise a lowercased hash index that is rebuilt lazily. Every change that shifts positions
 * invalidates that index; an unsorted append extends it in place instead.
 */
#include "platform/base/StringList.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Only A to Z are folded, so bytes above 127 compare by value and letters outside ASCII never
// match across case.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Returns -1, 0 or 1, comparing folded bytes as unsigned values; when one text is a prefix of the
// other, the shorter sorts first, so "ab" against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Strips every byte of code 0 to 32 from both ends; a text made only of such bytes gives "".
std::string TrimControl(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // Returning early with an empty search text keeps the loop below from finding a match at the
  // same position forever.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Matches do not overlap and are taken left to right, so replacing "aa" with "b" in "aaa" gives
  // "ba".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

StringList::StringList(std::initializer_list<std::string> texts) {
  for (const auto& t : texts) Add(t);
}

void StringList::SetText(size_t i, std::string text) {
  entries_.at(i).text = std::move(text);
  InvalidateIndex();
}

size_t StringList::Add(std::string text) { return Place(Entry{std::move(text), nullptr, 0}); }

size_t StringList::Add(std::string text, std::unique_ptr<ListObject> object) {
  return Place(Entry{std::move(text), std::move(object), 0});
}

size_t StringList::AddNumber(std::string text, intptr_t number) { return Place(Entry{std::move(text), nullptr, number}); }

size_t StringList::Place(Entry entry) {
  // Case is ignored when looking for duplicates; an entry refused this way is dropped together
  // with its object, and the caller gets the index of the entry already there.
  if (duplicates_ != Duplicates::Accept) {
    const long present = IndexOf(entry.text);
    if (present >= 0) {
      if (duplicates_ == Duplicates::Error) throw std::invalid_argument("duplicate entry: " + entry.text);
      return static_cast<size_t>(present);
    }
  }
  if (!sorted_) {
    const size_t at = entries_.size();
    // Appending shifts no position, so a valid index needs only the new key rather than a rebuild.
    if (indexValid_) index_.emplace(LowerAscii(entry.text), at);
    entries_.push_back(std::move(entry));
    return at;
  }
  // Sorted: after the last equal entry, so equal texts keep their order.
  auto pos = std::upper_bound(entries_.begin(), entries_.end(), entry.text,
                              [](const std::string& t, const Entry& e) { return CompareText(t, e.text) < 0; });
  const auto at = static_cast<size_t>(pos - entries_.begin());
  entries_.insert(pos, std::move(entry));
  InvalidateIndex();
  return at;
}

// The position is taken as given; neither the duplicate rule nor the sort order is applied.
void StringList::Insert(size_t i, std::string text) {
  if (i > entries_.size()) throw std::out_of_range("StringList::Insert");
  entries_.insert(entries_.begin() + static_cast<long>(i), Entry{std::move(text), nullptr, 0});
  InvalidateIndex();
}

void StringList::Delete(size_t i) {
  entries_.erase(entries_.begin() + static_cast<long>(i));
  InvalidateIndex();
}

void StringList::Clear() {
  entries_.clear();
  index_.clear();
  // An empty list with an empty index is already consistent, so no rebuild is needed.
  indexValid_ = true;
}

void StringList::BuildIndex() const {
  index_.clear();
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(LowerAscii(entries_[i].text), i);
  indexValid_ = true;
}

long StringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    auto pos = std::lower_bound(entries_.begin(), entries_.end(), text,
                                [](const Entry& e, std::string_view t) { return CompareText(e.text, t) < 0; });
    // lower_bound lands on the first of several equal texts, so that entry's position is returned.
    if (pos == entries_.end() || CompareText(pos->text, text) != 0) return -1;
    return static_cast<long>(pos - entries_.begin());
  }
  if (!indexValid_) BuildIndex();
  const auto it = index_.find(LowerAscii(text));
  return it == index_.end() ? -1 : static_cast<long>(it->second);
}

void StringList::Sort() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return CompareText(a.text, b.text) < 0; });
  InvalidateIndex();
}

void StringList::DeleteRepeats() {
  // Only neighbouring repeats go, so "a", "B", "A" keeps all three; sorting first removes every
  // repeat.
  const auto end = std::unique(entries_.begin(), entries_.end(),
                               [](const Entry& a, const Entry& b) { return SameText(a.text, b.text); });
  entries_.erase(end, entries_.end());
  InvalidateIndex();
}

void StringList::SetSorted(bool sorted) {
  // Switching sorting off keeps the current order and does not undo the sort.
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

std::vector<std::string> StringList::Texts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.text);
  return out;
}

std::string StringList::Join(std::string_view sep) const {
  std::string out;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += sep;
    out += entries_[i].text;
  }
  return out;
}

// Leading blanks, then an optional sign, then an optional "$", "x" or "0x" for hex. Hex accepts up
// to FFFFFFFF as a bit pattern, so "$FFFFFFFF" gives -1; decimal accepts up to 2147483647, or
// 2147483648 when negative.
std::optional<int32_t> TextToDirInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or hex mark with no digits after it, or an empty text, gives nothing.
  if (i == text.size()) return std::nullopt;
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps value bounded, and any trailing blank or other non-digit
    // also rejects the text.
    if (value > limit) return std::nullopt;
  }
  const auto pattern = static_cast<uint32_t>(value);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}
