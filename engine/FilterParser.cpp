/*
 * Parses a filter text such as "(&(cn=a)(!(age>=3)))" by recursive descent into tokens for a
 * FilterTokenSink, mapping names through FilterAttributes and checking values against the
 * attribute's syntax. Name and value bytes are copied into slots in the parse state's deques,
 * whose elements keep their addresses as more are added, so the pointers given to the sink stay
 * valid until ClearStores. The first error sets s_.Error and reports through fe_, and every step
 * returns once it is set.
 */
#include "engine/FilterParser.h"

#include <algorithm>
#include <cstring>

#include "directory/ValueText.h"
#include "platform/base/StringList.h"

namespace {

bool IsNameEnd(char c) {
  switch (c) {
    case '\0': case '!': case '&': case '(': case ')': case '<': case '=': case '>': case '~':
      return true;
    default:
      return false;
  }
}

// '~' ends a name but not a value, so "a~b" is read as one value.
bool IsValueEnd(char c) { return c != '~' && IsNameEnd(c); }

bool IsOperatorChar(char c) { return c == '<' || c == '=' || c == '>' || c == '~'; }

// Integer syntax 27 is absent, so its values are refused as unsupported before any number check.
bool IsAcceptedSyntax(uint32_t s) {
  switch (s) {
    case SYN_DIST_NAME: case SYN_CE_STRING: case SYN_CI_STRING: case SYN_PR_STRING:
    case SYN_NU_STRING: case SYN_BOOLEAN: case SYN_INTEGER: case SYN_TEL_NUMBER:
    case SYN_CLASS_NAME: case SYN_COUNTER: case SYN_TIME:
      return true;
    default:
      return false;
  }
}

std::string WithPosition(const char* before, int32_t position) {
  return std::string(before) + std::to_string(position) + " in filter";
}

void PutFour(TFilterValue& v, const void* bytes) {
  v.Data.fill(0);
  std::memcpy(v.Data.data(), bytes, 4);
  v.Len = 4;
}

}  // namespace

// ---- FilterParseState --------------------------------------------------------

bool FilterParseState::SetText(std::string_view filter) {
  // Refuses a filter of kFilterTextSize characters or more before Text or Pos change.
  if (filter.size() >= kFilterTextSize) return false;
  Text.fill('\0');
  std::memcpy(Text.data(), filter.data(), filter.size());
  Pos = 0;
  return true;
}

char FilterParseState::At(int32_t i) const {
  // Any index outside the text gives NUL, so lookahead past the end reads as the end.
  if (i < 0 || static_cast<size_t>(i) >= Text.size()) return '\0';
  return Text[static_cast<size_t>(i)];
}

int32_t FilterParseState::TextLength() const {
  return static_cast<int32_t>(std::find(Text.begin(), Text.end(), '\0') - Text.begin());
}

void FilterParseState::ClearStores() {
  NameStore.clear();
  ValueStore.clear();
}

// ---- names -------------------------------------------------------------------

std::string TypelessName(std::string_view name) {
  std::string out;
  bool inType = true;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!inType && c == '\\' && i + 1 < name.size()) {
      out += c;
      out += name[++i];
      continue;
    }
    if (!inType) out += c;
    if (c == '=') inType = false;
    else if (c == '.') inType = true;
  }
  return out;
}

// ---- the parser --------------------------------------------------------------

void FilterParser::Fail(const std::string& report) {
  s_.Error = true;
  fe_.ShowMessage(report);
}

FilterSlot& FilterParser::TakeSlot(std::deque<FilterSlot>& store) {
  // Zero-filled, so a name or value shorter than the slot is followed by a NUL.
  FilterSlot& slot = store.emplace_back();
  slot.fill('\0');
  return slot;
}

void FilterParser::SkipSpaces() {
  while (s_.At(s_.Pos) == ' ') ++s_.Pos;
}

void FilterParser::ParseFilter(bool nested) { ParseFilterAt(nested, 0); }

void FilterParser::ParseFilterAt(bool nested, int depth) {
  if (s_.Error) return;
  SkipSpaces();
  if (s_.At(s_.Pos) != '(') {
    Fail(WithPosition("( expected at position ", s_.Pos + 1));
    fe_.SetFilterCaret(s_.Pos);
    return;
  }
  if (depth >= kMaxFilterDepth) {
    Fail(WithPosition("Filter nested too deeply at position ", s_.Pos + 1));
    return;
  }
  ++s_.Pos;
  SkipSpaces();
  const char c = s_.At(s_.Pos);
  // "(!(a=1))" gives ftNot, ftOpen, the item's three tokens, then ftClose; the inner filter is
  // parsed as not nested.
  if (c == '!') {
    sink_.AddToken(ftNot, nullptr, 0);
    sink_.AddToken(ftOpen, nullptr, 0);
    ++s_.Pos;
    ParseFilterAt(false, depth + 1);
    if (s_.Error) return;
    sink_.AddToken(ftClose, nullptr, 0);
  } else if (c == '&' || c == '|') {
    ParseGroup(nested, depth);
    if (s_.Error) return;
  } else {
    ParseItem();
    if (s_.Error) return;
  }
  SkipSpaces();
  if (s_.At(s_.Pos) != ')') {
    Fail(WithPosition(") expected at position ", s_.Pos + 1));
    fe_.SetFilterCaret(std::min(s_.Pos + 1, s_.TextLength()));
    return;
  }
  ++s_.Pos;
}

// Emits the joiner between operands. Only a group inside another group is wrapped in ftOpen and
// ftClose, so "(&(a=1)(b=2))" at the top gives a=1 ftAnd b=2. Any character other than '&' here
// means '|'. The loop stops at ')' or at the text's end, where the caller reports the missing ')'.
void FilterParser::ParseGroup(bool nested, int depth) {
  const uint16_t joiner = s_.At(s_.Pos) == '&' ? ftAnd : ftOr;
  if (nested) sink_.AddToken(ftOpen, nullptr, 0);
  ++s_.Pos;
  int operands = 0;
  do {
    if (operands > 0) sink_.AddToken(joiner, nullptr, 0);
    ParseFilterAt(true, depth + 1);
    if (s_.Error) return;
    ++operands;
    SkipSpaces();
  } while (s_.At(s_.Pos) != ')' && s_.At(s_.Pos) != '\0');
  if (nested) sink_.AddToken(ftClose, nullptr, 0);
}

void FilterParser::ParseItem() {
  ReadAttrName(s_.AttrName);
  if (s_.Error) return;
  ReadOperator(s_.Op);
  // Presence gives ftPresent, then ftAttrName with no value; ReadOperator makes "=*" only when ')'
  // follows, so "(cn=*x)" is an equality with value "*x".
  if (s_.Op == "=*") {
    const int syntax = GetAttrSyntax(s_.AttrName);
    FilterSlot& name = TakeSlot(s_.NameStore);
    std::memcpy(name.data(), s_.AttrName.data(), s_.AttrName.size());
    sink_.AddToken(ftPresent, nullptr, 0);
    sink_.AddToken(ftAttrName, name.data(), static_cast<uint32_t>(syntax));
    return;
  }
  TFilterValue v;
  ReadValue(v);
  if (s_.Error) return;
  uint16_t op = 0;
  if (s_.Op == "=") op = ftEqual;
  else if (s_.Op == ">=") op = ftGreaterOrEqual;
  else if (s_.Op == "<=") op = ftLessOrEqual;
  else if (s_.Op == "~=") op = ftApprox;
  else {
    s_.Error = true;  // no report for an unknown operator
    return;
  }
  const int syntax = GetAttrSyntax(s_.AttrName);
  FilterSlot& name = TakeSlot(s_.NameStore);
  std::memcpy(name.data(), s_.AttrName.data(), s_.AttrName.size());
  FilterSlot& value = TakeSlot(s_.ValueStore);
  std::memcpy(value.data(), v.Data.data(), static_cast<size_t>(v.Len));
  sink_.AddToken(ftAttrName, name.data(), static_cast<uint32_t>(syntax));
  sink_.AddToken(op, nullptr, 0);
  sink_.AddToken(ftValue, value.data(), static_cast<uint32_t>(v.Syntax));
}

void FilterParser::ReadAttrName(std::string& name) {
  SkipSpaces();
  std::string read;
  while (!IsNameEnd(s_.At(s_.Pos))) read += s_.At(s_.Pos++);
  const std::optional<std::string> mapped = attrs_.MapName(read);
  name = mapped.value_or(std::string());
  if (!mapped) {
    Fail("Unknown attribute: " + read);
    return;
  }
  // The name must leave room in the slot for its closing NUL.
  if (name.size() >= kFilterSlotSize) Fail("Attribute name longer than 256 characters: " + name);
}

void FilterParser::ReadOperator(std::string& op) {
  SkipSpaces();
  op.clear();
  while (IsOperatorChar(s_.At(s_.Pos))) op += s_.At(s_.Pos++);
  // Operator characters are read greedily, so "==" becomes one unknown operator, which ParseItem
  // ends without a report.
  if (op == "=" && s_.At(s_.Pos) == '*' && s_.At(s_.Pos + 1) == ')') {
    op += '*';
    ++s_.Pos;
  }
}

void FilterParser::ReadValue(TFilterValue& v) {
  SkipSpaces();
  v.Syntax = -1;
  v.Len = 0;
  const int32_t start = s_.Pos;
  std::string text;
  while (!IsValueEnd(s_.At(s_.Pos))) text += s_.At(s_.Pos++);
  if (text.size() >= kFilterSlotSize) {
    Fail(WithPosition("Value longer than 256 characters at position ", start + 1));
    return;
  }
  const std::optional<uint32_t> syntax = attrs_.SyntaxOf(s_.AttrName);
  if (!syntax) {
    Fail(s_.AttrName + " is unknown attribute");
    return;
  }
  if (!IsAcceptedSyntax(*syntax)) {
    Fail(s_.AttrName + " is of an unsupported attribute type");
    return;
  }
  v.Syntax = static_cast<int32_t>(*syntax);
  v.Data.fill(0);
  std::memcpy(v.Data.data(), text.data(), text.size());
  v.Len = static_cast<int32_t>(text.size());
  // The accepted integer syntaxes (8, 22, 24) take the writers' number rule.
  if (IsIntegerSyntax(*syntax)) {
    const std::optional<int32_t> number = TextToDirInteger(text);
    if (!number) {
      Fail(text + " not an integer value");
      return;
    }
    // The number is stored as four bytes in the host's byte order.
    PutFour(v, &*number);
  } else if (*syntax == SYN_BOOLEAN) {
    const std::string lower = LowerAscii(text);
    if (lower != "true" && lower != "false") {
      Fail(lower + " value must be true or false");
      return;
    }
    // true is sent with all 32 bits set.
    const uint32_t bits = lower == "true" ? 0xFFFFFFFFu : 0u;
    PutFour(v, &bits);
  }
}

// The syntax sent with the name token depends only on the name: SYN_CLASS_NAME for "object class"
// in any case, SYN_CI_STRING for every other name. SyntaxOf only decides whether the
// unknown-attribute report is shown, and parsing goes on after it.
int FilterParser::GetAttrSyntax(const std::string& name) {
  const int result = LowerAscii(name) == "object class" ? static_cast<int>(SYN_CLASS_NAME)
                                                        : static_cast<int>(SYN_CI_STRING);
  if (!attrs_.SyntaxOf(name)) fe_.ShowMessage(fe_.UnknownAttributeReport());
  return result;
}
