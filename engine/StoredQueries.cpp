#include "engine/StoredQueries.h"

#include <charconv>
#include <cstdint>

#include "directory/NWObjects.h"
#include "platform/base/StringList.h"

namespace {

constexpr std::string_view kBlankMark = "$$%%$$";
constexpr size_t kFieldCount = 6;
constexpr size_t kMaxContext = 1000;
constexpr size_t kMaxQueryText = 10000;
constexpr size_t kMaxFlagsText = 10;

bool IsControlOrBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// A quoted field from the opening quote at p: up to the closing quote, a
// doubled quote read as one; without a closing quote, the rest of the text.
size_t ReadQuoted(const std::string& s, size_t p, std::string& field) {
  ++p;
  while (p < s.size()) {
    if (s[p] != '"') {
      field += s[p++];
      continue;
    }
    if (p + 1 < s.size() && s[p + 1] == '"') {
      field += '"';
      p += 2;
      continue;
    }
    return p + 1;
  }
  return p;
}

size_t ReadPlain(const std::string& s, size_t p, std::string& field) {
  const size_t start = p;
  while (p < s.size() && static_cast<unsigned char>(s[p]) > 32 && s[p] != '?') ++p;
  field = s.substr(start, p - start);
  return p;
}

size_t SkipControls(const std::string& s, size_t p) {
  while (p < s.size() && IsControlOrBlank(s[p])) ++p;
  return p;
}

int ScopeOf(const std::string& word) {
  if (SameText(word, "base")) return 0;
  if (SameText(word, "one")) return 1;
  return 2;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of an "s:" value; fallback when the text is none.
int FlagsNumber(std::string_view text, int fallback) {
  if (text.size() > 1 && text.front() == '+' && IsDigit(text[1])) text.remove_prefix(1);
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return fallback;
  return value;
}

int LegacyFlags(const std::string& value) {
  if (value.compare(0, 4, "ldap") != 0) return kUnreadableQueryFlags;
  return IsDigit(value.back()) ? value.back() - '0' : kUnreadableQueryFlags;
}

bool IsBlankQuery(const std::string& q) {
  for (char c : q)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

}  // namespace

std::vector<std::string> SplitQueryFields(std::string_view url) {
  std::string s = ReplaceAll(url.substr(0, url.find('\0')), " ", kBlankMark);
  std::vector<std::string> fields;
  size_t p = SkipControls(s, 0);
  while (p < s.size()) {
    std::string field;
    p = s[p] == '"' ? ReadQuoted(s, p, field) : ReadPlain(s, p, field);
    fields.push_back(std::move(field));
    p = SkipControls(s, p);
    if (p < s.size() && s[p] == '?') {
      if (p + 1 == s.size()) fields.emplace_back();
      p = SkipControls(s, p + 1);
    }
  }
  for (std::string& f : fields) f = ReplaceAll(f, kBlankMark, " ");
  if (fields.size() < kFieldCount) fields.resize(kFieldCount);
  return fields;
}

QueryParts SplitQueryUrl(std::string_view url) {
  const std::vector<std::string> fields = SplitQueryFields(url);
  QueryParts parts;
  // The first eight characters are "ldap:///" in every stored query.
  if (fields[0].size() > 8) parts.Context = fields[0].substr(8, kMaxContext);
  parts.Scope = ScopeOf(fields[2]);
  parts.Filter = TrimControl(fields[3]);  // codes 0 to 32, as the value readers trim
  return parts;
}

void ParseQuery(const EngineState& state, long index, std::string& context, std::string& filter, int& scope,
                const QueryVariant& variant) {
  const bool inList = index >= 0 && static_cast<size_t>(index) < state.Queries.Count();
  const QueryParts parts = SplitQueryUrl(inList ? state.Queries[static_cast<size_t>(index)] : "");
  context = parts.Context;
  scope = parts.Scope;
  filter = parts.Filter;
  if (filter.empty() && variant.DefaultFilter) filter = "(&(objectclass=" + state.MemberClass + "))";
}

QueryUrl ComposeQueryUrl(const std::string& context, const std::string& scopeText,
                         const std::string& filterText) {
  // The tree root is no search base a query can name: leave the context empty
  // so that the run rejects the query.
  const std::string base = context == "cn=[root]" ? "" : context;
  return "ldap:///" + base + "??" + scopeText + "?" + filterText;
}

QueryUrl BuildQueryUrl(FrontEnd& fe, const std::string& context, const std::string& scopeText,
                       const std::string& filterText) {
  QueryUrl url = ComposeQueryUrl(context, scopeText, filterText);
  fe.ShowQueryUrl(url);
  return url;
}

int ReadStoredValues(StringList& values, int flags, FrontEnd& fe) {
  for (size_t i = values.Count(); i-- > 0;) {
    const std::string v = values[i];
    if (v.empty()) continue;
    const std::string prefix = LowerAscii(std::string_view(v).substr(0, 2));
    if (prefix == "q:") {
      values.SetText(i, v.substr(2, kMaxQueryText));
    } else if (prefix == "s:") {
      flags = FlagsNumber(std::string_view(v).substr(2, kMaxFlagsText), kUnreadableQueryFlags);
      values.Delete(i);
    } else if (values.Count() > 1) {
      fe.ShowMessage("Unknown info in query strings, info removed");
      values.Delete(i);
    } else {
      // The only value left: a query stored before there were prefixes. Its
      // trailing digit stays in the text; the filter parser ignores it.
      flags = LegacyFlags(v);
    }
  }
  return flags;
}

void LoadQueries(EngineState& state, FrontEnd& fe, const std::string& group, const std::string& attr,
                 const QueryVariant& variant) {
  StringList values = ReadAttrValues(state.DSContext, group, attr, ';');
  state.QueryFlags = ReadStoredValues(values, state.QueryFlags, fe);
  if (values.Empty() && variant.AtLeastOneQuery) values.Add("");
  state.Queries = std::move(values);
  if (variant.SetOptionBooleans) {
    state.AddMode = (state.QueryFlags & qfAddMode) != 0;
    state.UseExcludes = (state.QueryFlags & qfExcludes) != 0;
    state.UseIncludes = (state.QueryFlags & qfIncludes) != 0;
  }
  fe.QueriesLoaded();
  fe.ShowQueryFlags(state.QueryFlags);
}

int QueryFlagsFrom(bool addMode, bool excludes, bool includes, bool xchain) {
  return (addMode ? qfAddMode : 0) | (excludes ? qfExcludes : 0) | (includes ? qfIncludes : 0) |
         (xchain ? qfXChain : 0);
}

StringList StoredValues(StringList& queries, int flags) {
  for (size_t i = queries.Count(); i-- > 0;)
    if (IsBlankQuery(queries[i])) queries.Delete(i);
  StringList values;
  for (size_t i = 0; i < queries.Count(); ++i) values.Add("q:" + queries[i]);
  values.Add("s:" + std::to_string(flags));
  return values;
}

void SaveQueries(EngineState& state, const std::string& group, const std::string& attr, int flags) {
  // The queries and flags in force change only once the directory took them:
  // after a refused write the window still holds what the user edited.
  StringList queries;
  for (size_t i = 0; i < state.Queries.Count(); ++i) queries.Add(state.Queries[i]);
  const StringList values = StoredValues(queries, flags);
  StoreAttrValues(state.DSContext, group, attr, values);
  state.Queries = std::move(queries);
  state.QueryFlags = flags;
}
