// The LDAP filter parser: filter text of one stored query -> search-filter
// tokens appended to a filter handle of the client library.
//
// Accepted language ("blanks" are any number of ' ' characters; tabs and other
// white space are not blanks):
//
//   filter     := blanks "(" blanks body blanks ")"
//   body       := "!" filter                      -> ftNot ftOpen <filter> ftClose
//               | ("&" | "|") filter {blanks filter}
//                                                 -> operands joined by ftAnd / ftOr;
//                                                    ftOpen..ftClose around the group
//                                                    only when it is itself an operand
//                                                    of a group
//               | name "=*" (the "*" directly before ")")
//                                                 -> ftPresent ftAttrName
//               | name operator value             -> ftAttrName <op> ftValue
//   name       := blanks, then every character up to NUL ! & ( ) < = > ~
//                 (blanks, ':', '*' and '|' belong to the name); translated
//                 through the attribute-name map
//   operator   := blanks, then the run of < = > ~ ; one of "=" ftEqual,
//                 ">=" ftGreaterOrEqual, "<=" ftLessOrEqual, "~=" ftApprox
//   value      := blanks, then every character up to NUL ! & ( ) < = >
//                 (taken as written: inner and trailing blanks, '*', '~', ':'
//                 and '|' stay; no escapes are decoded), converted by the
//                 attribute's syntax: text syntaxes 1 2 3 4 5 10 20 as the
//                 text; 7 Boolean "true"/"false" in any case as four 0xFF or
//                 four 0x00 bytes; 8 22 24 a 32-bit number by the writers'
//                 rule, TextToDirInteger (leading blanks, optional sign,
//                 decimal in the signed range, or a 32-bit pattern in hex
//                 after "$" "x" "X" "0x" "0X", so $FFFFFFFF is -1; nothing
//                 may follow) as its four bytes.
//
// Text after the closing bracket of the outermost filter is not read. The
// first problem sets Error, is reported through the front end and ends the
// parse. Positions in reports count from 1 (Pos + 1):
//
//   "( expected at position %d in filter"     caret requested at index Pos
//   ") expected at position %d in filter"     caret at Pos + 1 (at most the text's end)
//   "Unknown attribute: <name as read>"       the map holds no line for the name
//   "<dir name> is unknown attribute"         the directory does not know it
//   "<dir name> is of an unsupported attribute type"
//   "<value> not an integer value"
//   "<value lower-cased> value must be true or false"
//   (no report)                               an operator other than the four and "=*"
//   "Unknown attribute" (wording from the front end), Error unchanged:
//                                             the name of a comparison is unknown
//                                             to the directory (a schema test only)
//
// Beyond the fixed buffers (no such input is ever copied past an end):
//   "Filter longer than 16383 characters"                    (SetText refuses it)
//   "Attribute name longer than 256 characters: <dir name>"
//   "Value longer than 256 characters at position %d in filter"
//   "Filter nested too deeply at position %d in filter"      (more than kMaxFilterDepth
//                                                             brackets open at once)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "engine/FrontEnd.h"
#include "platform/client/DirClient.h"

constexpr size_t kFilterTextSize = 16384;  // 16383 characters and the NUL
constexpr size_t kFilterSlotSize = 257;    // 256 characters and the NUL
constexpr int kMaxFilterDepth = 200;       // brackets open at once

using FilterSlot = std::array<char, kFilterSlotSize>;

/// One converted comparison value.
struct TFilterValue {
  int32_t Syntax = -1;  // -1 while no value was converted
  int32_t Len = 0;      // significant bytes in Data: text length, or 4
  std::array<char, kFilterSlotSize> Data{};
};

/// The state of one run of a group's queries; one filter is parsed at a time.
struct FilterParseState {
  std::array<char, kFilterTextSize> Text{};
  int32_t Pos = 0;
  std::string AttrName;
  std::string Op;
  bool Error = false;
  PDirFilter Handle = nullptr;
  /// One slot per comparison. A deque never moves a slot it has handed out,
  /// so the pointers given to the filter stay valid until ClearStores.
  std::deque<FilterSlot> NameStore;
  std::deque<FilterSlot> ValueStore;

  /// Copies filter into Text (NUL-terminated) and sets Pos to 0. False, with
  /// Text untouched, when it is longer than 16383 characters.
  bool SetText(std::string_view filter);
  /// The character at index i, NUL at and beyond the end of the buffer.
  char At(int32_t i) const;
  /// Length of the text in Text (up to its NUL).
  int32_t TextLength() const;
  /// Empties both stores; call only once the filter is used or freed.
  void ClearStores();
};

/// What the parser asks of the attribute-name map and the schema. The
/// directory-backed implementation is DirectoryFilterAttributes
/// (FilterDirectory.h); tests and the fuzzer stub it.
class FilterAttributes {
 public:
  virtual ~FilterAttributes() = default;
  /// The map's translation of a filter name, or nullopt when the map holds
  /// no line for it.
  virtual std::optional<std::string> MapName(const std::string& name) = 0;
  /// The directory's syntax id of an attribute, or nullopt when the
  /// directory does not know it.
  virtual std::optional<uint32_t> SyntaxOf(const std::string& dirName) = 0;
};

/// Where the parser's tokens go. The directory implementation
/// (DirFilterTokenSink) appends them with AddFilterToken, which raises the
/// directory error on a refused token; that error leaves the parser.
class FilterTokenSink {
 public:
  virtual ~FilterTokenSink() = default;
  virtual void AddToken(uint16_t token, const void* value, uint32_t syntax) = 0;
};

/// The recursive descent over one FilterParseState. Holds no state of its own.
class FilterParser {
 public:
  FilterParser(FilterParseState& state, FilterAttributes& attrs, FilterTokenSink& sink, FrontEnd& frontEnd)
      : s_(state), attrs_(attrs), sink_(sink), fe_(frontEnd) {}

  /// Parses one bracketed filter at Pos and appends its tokens; returns with
  /// Pos after its ")" or with Error set (reported, see above).
  void ParseFilter(bool nested);
  /// Advances Pos over ' ' characters only.
  void SkipSpaces();
  /// Reads a filter name and translates it through the map ("" when unknown,
  /// reported and Error set).
  void ReadAttrName(std::string& name);
  /// Reads the run of < = > ~ ; "=" directly followed by "*)" becomes "=*".
  void ReadOperator(std::string& op);
  /// Reads and converts the value of a comparison on AttrName.
  void ReadValue(TFilterValue& value);
  /// 20 for "object class" (any case), else 3. Reports the front end's
  /// unknown-attribute text when the directory lacks the name; never sets Error.
  int GetAttrSyntax(const std::string& name);

 private:
  void ParseFilterAt(bool nested, int depth);
  void ParseGroup(bool nested, int depth);
  void ParseItem();
  void Fail(const std::string& report);
  FilterSlot& TakeSlot(std::deque<FilterSlot>& store);

  FilterParseState& s_;
  FilterAttributes& attrs_;
  FilterTokenSink& sink_;
  FrontEnd& fe_;
};

/// The typeless form of a typed dotted name: each part loses everything up to
/// and including its first "=" (ou=sales.o=corp -> sales.corp; t=TREE -> TREE).
/// A part without "=" is dropped with the dot that ends it. An escaped "\."
/// inside a part is kept as it is and does not end the part.
std::string TypelessName(std::string_view name);
