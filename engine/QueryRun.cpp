#include "engine/QueryRun.h"

#include <algorithm>
#include <memory>
#include <string>

#include "directory/ClientGuards.h"
#include "directory/NWObjects.h"
#include "engine/FilterDirectory.h"
#include "engine/FilterParser.h"
#include "engine/MemberChanges.h"

namespace {

/// The parse stores must outlive the filter's use by the search; emptied
/// after each query however it ends.
struct StoreReset {
  FilterParseState& state;
  ~StoreReset() { state.ClearStores(); }
};

/// The stable sort keeps a name found before (or first in the answer) ahead
/// of its repeats, so dropping the repeats after it keeps the first of each
/// without an index of the whole result.
void MergeFound(StringList& result, const StringList& answer) {
  for (size_t i = 1; i < answer.Count(); i += 2) result.AddNumber(answer[i], mmAdd);
  result.Sort();
  result.DeleteRepeats();
}

/// The query's whole answer, or nullopt after reporting the directory's
/// error: a partial answer would remove every member it missed. A failure of
/// the store itself is no failed query but ends the run: it would fail every
/// group after it too.
std::optional<StringList> SearchWhole(EngineState& state, FrontEnd& fe, const std::string& context,
                                      PDirFilter filter, int scope) {
  try {
    return SearchAllObjects(state.DSContext, TypelessName(context), filter, scope);
  } catch (const DirError& e) {
    if (IsStoreFailure(e.Code())) throw;
    fe.ShowMessage(e.what());
    return std::nullopt;
  }
}

}  // namespace

const char* ScopeWord(int scope) {
  switch (scope) {
    case 0: return "base";
    case 1: return "one";
    default: return "sub";
  }
}

std::optional<StringList> RunQueries(EngineState& state, FrontEnd& fe, const QueryRunOptions& options) {
  // The parse state holds a 16 KiB text buffer: keep it off the stack.
  auto ps = std::make_unique<FilterParseState>();
  DirectoryFilterAttributes attrs(state);
  StringList result;
  const long count = std::max<long>(static_cast<long>(state.Queries.Count()), 1);
  for (long i = 0; !ps->Error && i < count; ++i) {
    StoreReset reset{*ps};
    DirFilterGuard handle;
    std::string context, filter;
    int scope = 2;
    ParseQuery(state, i, context, filter, scope, options.Variant);
    if (options.ShowQueries) fe.ShowMessage("ldap:///" + context + "??" + ScopeWord(scope) + "?" + filter);
    const std::string number = std::to_string(i + 1);
    if (context.empty() || filter.empty() || scope < 0 || scope > 2) {
      fe.SelectQuery(static_cast<int>(i));
      fe.ShowMessage("Query " + number + " not valid");
      ps->Error = true;
      break;
    }
    if (!ps->SetText(filter)) {
      fe.ShowMessage("Filter of query " + number + " longer than 16383 characters");
      fe.SelectQuery(static_cast<int>(i));
      ps->Error = true;
      break;
    }
    ps->Handle = handle.Get();
    DirFilterTokenSink sink(handle.Get());
    FilterParser(*ps, attrs, sink, fe).ParseFilter(false);
    if (ps->Error) {
      fe.SelectQuery(static_cast<int>(i));
      break;
    }
    AddFilterToken(handle.Get(), ftEnd, nullptr, 0);
    // The search puts the filter into its request and so takes it over.
    ps->Handle = nullptr;
    const std::optional<StringList> answer = SearchWhole(state, fe, context, handle.Release(), scope);
    if (!answer) {
      fe.SelectQuery(static_cast<int>(i));
      ps->Error = true;
      break;
    }
    MergeFound(result, *answer);
  }
  if (options.ShowQueries) fe.ShowMessage("");
  if (ps->Error) return std::nullopt;
  return result;
}
