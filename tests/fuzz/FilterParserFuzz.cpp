// Fuzz entry of the filter parser: any bytes as a filter text, parsed with a
// stub map and schema (one attribute of each accepted syntax and a few that
// are refused or unknown to the directory), no directory needed. Besides the
// sanitizers it checks what the search relies on: every operand points into a
// slot of the parse state and ends within it, brackets balance, and a parse
// that succeeds stops inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/FilterParser.h"
#include "platform/base/StringList.h"

namespace {

struct Attr {
  const char* filterName;
  const char* dirName;
  int syntax;  // -1: unknown to the directory
};

constexpr Attr kAttrs[] = {
    {"a", "A", SYN_CI_STRING},        {"cn", "CN", SYN_CI_STRING},     {"dn", "Member", SYN_DIST_NAME},
    {"ce", "Unix Home", SYN_CE_STRING}, {"pr", "Serial Number", SYN_PR_STRING},
    {"nu", "Numeric ID", SYN_NU_STRING}, {"b", "Login Disabled", SYN_BOOLEAN},
    {"i", "UID Number", SYN_INTEGER},  {"tel", "Telephone Number", SYN_TEL_NUMBER},
    {"objectclass", "Object Class", SYN_CLASS_NAME}, {"c", "Revision Count", SYN_COUNTER},
    {"t", "Login Time", SYN_TIME},     {"p", "Photo", SYN_OCTET_STRING}, {"g", "Ghost", -1},
    {"e", "", -1},
};

class StubAttributes : public FilterAttributes {
 public:
  std::optional<std::string> MapName(const std::string& name) override {
    for (const Attr& a : kAttrs)
      if (SameText(a.filterName, name)) return std::string(a.dirName);
    return std::nullopt;
  }
  std::optional<uint32_t> SyntaxOf(const std::string& dirName) override {
    for (const Attr& a : kAttrs)
      if (a.syntax >= 0 && SameText(a.dirName, dirName)) return static_cast<uint32_t>(a.syntax);
    return std::nullopt;
  }
};

void Check(bool ok) {
  if (!ok) abort();
}

bool InStore(const std::deque<FilterSlot>& store, const void* p) {
  for (const FilterSlot& slot : store)
    if (p == slot.data()) return true;
  return false;
}

class CheckingSink : public FilterTokenSink {
 public:
  explicit CheckingSink(const FilterParseState& s) : s_(s) {}
  void AddToken(uint16_t token, const void* value, uint32_t syntax) override {
    if (token == ftAttrName || token == ftValue) {
      Check(value != nullptr);
      Check(InStore(token == ftAttrName ? s_.NameStore : s_.ValueStore, value));
      if (token == ftAttrName) Check(memchr(value, 0, kFilterSlotSize) != nullptr);
      if (token == ftAttrName) Check(syntax == SYN_CI_STRING || syntax == SYN_CLASS_NAME);
    } else {
      Check(value == nullptr && syntax == 0);
    }
    if (token == ftOpen) ++depth;
    if (token == ftClose) Check(--depth >= 0);
    Check(token != ftEnd);
  }
  int depth = 0;

 private:
  const FilterParseState& s_;
};

class QuietFrontEnd : public FrontEnd {
 public:
  void ShowMessage(const std::string& text) override { Check(!text.empty()); }
  void SetFilterCaret(int pos) override { Check(pos >= 0 && pos <= static_cast<int>(kFilterTextSize)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FilterParseState state;  // 16 KiB text: not on the stack
  state.Error = false;
  state.ClearStores();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!state.SetText(text)) {
    Check(size >= kFilterTextSize);
    return 0;
  }
  StubAttributes attrs;
  CheckingSink sink(state);
  QuietFrontEnd fe;
  FilterParser(state, attrs, sink, fe).ParseFilter(false);
  if (!state.Error) {
    Check(sink.depth == 0);
    Check(state.Pos >= 1 && state.Pos <= state.TextLength());
    Check(state.Text[static_cast<size_t>(state.Pos - 1)] == ')');
  }
  state.ClearStores();
  return 0;
}
