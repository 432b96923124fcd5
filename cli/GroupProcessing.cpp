#include "cli/GroupProcessing.h"

#include <optional>

#include "cli/MarkerLabels.h"
#include "cli/PathExists.h"
#include "directory/NWObjects.h"
#include "engine/MemberChanges.h"
#include "engine/QueryRun.h"
#include "engine/StoredQueries.h"
#include "platform/os/Files.h"

namespace {

/// Queries belong to the group in hand: emptied when it is done, however it ends.
class QueriesGuard {
 public:
  explicit QueriesGuard(EngineState& s) : s_(s) {}
  QueriesGuard(const QueriesGuard&) = delete;
  QueriesGuard& operator=(const QueriesGuard&) = delete;
  ~QueriesGuard() { s_.Queries.Clear(); }

 private:
  EngineState& s_;
};

StringList ReadList(Updater& u, const std::string& object, const std::string& attr) {
  return ReadAttrValues(u.state.DSContext, object, attr, ';');
}

/// The always-include list, or none when it is not applied.
std::optional<StringList> ReadIncludes(Updater& u, const std::string& group) {
  if (!u.state.UseIncludes) return std::nullopt;
  if (u.opts.FilterMode) return ReadList(u, u.opts.IncludeGroup, "Member");
  return ReadList(u, group, u.state.IncludeAttr);
}

/// The exclude list, or none when it is not applied.
std::optional<StringList> ReadExcludes(Updater& u, const std::string& group) {
  if (!u.state.UseExcludes) return std::nullopt;
  if (u.opts.FilterMode) return ReadList(u, u.opts.ExcludeGroup, "Member");
  return ReadList(u, group, u.state.ExcludeAttr);
}

const StringList* OrNull(const std::optional<StringList>& list) { return list ? &*list : nullptr; }

}  // namespace

void QueriesFromOption(Updater& u) {
  StringList& queries = u.state.Queries;
  queries.Clear();
  // Each ";" ends a line: an empty part between two ";" is an empty query,
  // only the part after a final ";" (or of an empty value) adds nothing.
  const std::string& text = u.opts.FilterOption;
  size_t start = 0;
  for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', start)) {
    queries.Add(text.substr(start, semi - start));
    start = semi + 1;
  }
  if (start < text.size()) queries.Add(text.substr(start));
  u.state.UseExcludes = !u.opts.ExcludeGroup.empty();
  u.state.UseIncludes = !u.opts.IncludeGroup.empty();
}

void ProcessGroup(Updater& u, const std::string& group) {
  // A group with an empty name cannot exist; it is not handed to the directory.
  if (group.empty() || ProbeObject(u.state.DSContext, group) != 0) {
    u.console.Line("Object not found!");
    return;
  }
  QueriesGuard queriesGuard(u.state);
  if (u.opts.FilterMode) {
    QueriesFromOption(u);
  } else {
    LoadQueries(u.state, u.frontEnd, group, u.state.QueryAttr, kConsoleQueries);
  }

  QueryRunOptions runOptions;
  runOptions.Variant = kConsoleQueries;
  runOptions.ShowQueries = u.opts.OptShowQuery;
  std::optional<StringList> found = RunQueries(u.state, u.frontEnd, runOptions);
  if (!found) return;

  StringList members = ReadList(u, group, "Member");
  members.Sort();
  std::optional<StringList> includes = ReadIncludes(u, group);
  std::optional<StringList> excludes = ReadExcludes(u, group);
  StringList marked = ReconcileMembers(*found, members, u.state.AddMode, OrNull(includes), OrNull(excludes));

  const bool verbose = u.opts.OptVerbose;
  ApplyMemberChanges(u.state, marked, group, u.opts.OptTestRun,
                     [&u, verbose](const std::string& entry, MemberMarker marker) {
                       if (verbose) u.console.Line(VerboseLine(marker, entry));
                     });
}

void ProcessGroupFile(Updater& u, const std::string& fileName) {
  const std::string name = fileName.substr(1);
  if (!PathExists(name)) {
    u.console.Line("File not found");
    return;
  }
  for (const std::string& line : ReadPlainTextLines(name)) {
    u.console.Line("Process: " + line);
    ProcessGroup(u, line);
  }
}
