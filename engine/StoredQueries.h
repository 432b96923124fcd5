// Stored queries: a group's queries and option bits as the values of its
// query attribute, and the query URL with its fields.
//
//   StoredQuery  "q:" + QueryUrl, one per query, then "s:" + the option bits
//                in decimal. Reading also takes "Q:"/"S:", empty values, and
//                one unprefixed legacy value.
//   QueryUrl     "ldap:///" + context + "??" + scope word + "?" + filter; the
//                scope words "base" 0, "one" 1, "sub" 2 (anything else: 2).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineState.h"
#include "engine/FrontEnd.h"
#include "platform/base/StringList.h"

using StoredQuery = std::string;
using QueryUrl = std::string;

/// Option bits of an "s:" value that is not a number, or of a legacy value
/// that does not carry a digit.
constexpr int kUnreadableQueryFlags = qfExcludes | qfIncludes;

/// What the two programs do differently with the stored queries.
struct QueryVariant {
  /// An empty filter becomes "(&(objectclass=" + MemberClass + "))".
  bool DefaultFilter = false;
  /// A group without queries gets one empty query to edit.
  bool AtLeastOneQuery = false;
  /// AddMode, UseExcludes and UseIncludes follow the loaded option bits.
  bool SetOptionBooleans = false;
};
/// Tarnel: the query editor.
inline constexpr QueryVariant kEditorQueries{true, true, false};
/// tarnelc: unattended runs.
inline constexpr QueryVariant kConsoleQueries{false, false, true};

// ---- the query URL ------------------------------------------------------------

/// The fields of a query split at "?": blanks stay inside fields, characters
/// of code 1 to 32 around fields are skipped and also end a field, a field
/// starting with a double quote is read up to its closing quote (a doubled
/// quote is one), a final "?" adds an empty field, a NUL ends the text. At
/// least six fields come back, empty ones appended.
std::vector<std::string> SplitQueryFields(std::string_view url);

struct QueryParts {
  std::string Context;  // the search base, without "ldap:///"
  std::string Filter;   // trimmed of characters of code 0 to 32; may be empty
  int Scope = 2;        // 0 base, 1 one level, 2 subtree
};
/// The context (field 1 after its first eight characters, at most 1000),
/// scope (field 3) and filter (field 4) of a query.
QueryParts SplitQueryUrl(std::string_view url);

/// The parts of state.Queries[index]; an index outside the list gives an empty
/// query. With variant.DefaultFilter an empty filter becomes the member
/// class's default filter.
void ParseQuery(const EngineState& state, long index, std::string& context, std::string& filter, int& scope,
                const QueryVariant& variant);

/// The query composed from the editor's three fields; the context
/// "cn=[root]" gives a query with an empty context.
QueryUrl ComposeQueryUrl(const std::string& context, const std::string& scopeText,
                         const std::string& filterText);
/// ComposeQueryUrl, shown in the front end's URL label. Returns the URL.
QueryUrl BuildQueryUrl(FrontEnd& fe, const std::string& context, const std::string& scopeText,
                       const std::string& filterText);

// ---- stored values ----------------------------------------------------------------

/// Turns a group's stored values into its queries, walking from the last
/// value to the first: prefixes are dropped from "q:" values, an "s:" value
/// sets the returned bits and goes, an unknown value goes with the message
/// "Unknown info in query strings, info removed" while others remain, and a
/// value left alone is the legacy form. Returns flags unchanged when nothing
/// sets them.
int ReadStoredValues(StringList& values, int flags, FrontEnd& fe);

/// Reads the group's query attribute into state.Queries and state.QueryFlags,
/// then tells the front end (QueriesLoaded, ShowQueryFlags). A directory
/// error reaches the caller and leaves both as they were.
void LoadQueries(EngineState& state, FrontEnd& fe, const std::string& group, const std::string& attr,
                 const QueryVariant& variant);

/// The option bits for the editor's Add, Add Excludes, Add Statics and
/// x-chain controls.
int QueryFlagsFrom(bool addMode, bool excludes, bool includes, bool xchain);

/// Removes the blank entries (only characters of code 0 to 32) from queries
/// and returns the values to store: "q:" + each query, then "s:" + flags.
StringList StoredValues(StringList& queries, int flags);

/// Tarnel's Save: the group's query attribute replaced by the stored values
/// in one change; then state.QueryFlags := flags and the blank queries
/// dropped from state.Queries. A directory error, a refused write included,
/// reaches the caller with both left as they were.
void SaveQueries(EngineState& state, const std::string& group, const std::string& attr, int flags);
