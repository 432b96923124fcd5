// Running a group's stored queries: each query's filter is parsed into
// search-filter tokens, the directory is searched from the query's context
// with its scope, and the names found are merged into one result list.
#pragma once

#include <optional>

#include "engine/EngineState.h"
#include "engine/FrontEnd.h"
#include "engine/StoredQueries.h"
#include "platform/base/StringList.h"

/// How the caller runs the queries.
struct QueryRunOptions {
  /// How ParseQuery treats an empty filter (Tarnel: the member class's default).
  QueryVariant Variant = kConsoleQueries;
  /// tarnelc "/sq": one line per query before its validity test, then one
  /// empty line when the run ends.
  bool ShowQueries = false;
};

/// Runs every query of state.Queries in index order (no query at all counts
/// as one empty query) and returns the names found, each once without regard
/// to case, sorted, each with the marker mmAdd in its number slot.
///
/// The first problem ends the run and gives nullopt, after its report through
/// fe: "Query %d not valid" (%d counted from 1) for a query without context or
/// filter, or the filter parser's report; fe.SelectQuery(i) shows the query
/// (after the report for a parse failure, before it for an invalid query). A
/// filter longer than 16383 characters is refused with "Filter of query %d
/// longer than 16383 characters". A search that the directory refuses or that
/// fails while its answer is read ends the run the same way, its DirError's
/// text being the report: no partial result ever reaches the caller. A
/// failure of the store itself (IsStoreFailure) and a directory error from
/// creating a filter or appending a token leave as DirError.
std::optional<StringList> RunQueries(EngineState& state, FrontEnd& fe, const QueryRunOptions& options = {});

/// "base", "one" or "sub" for the scopes 0, 1 and 2.
const char* ScopeWord(int scope);
