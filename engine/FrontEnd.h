// How the engine talks to the program that drives it: one message at a time
// (a message box in Tarnel, one stdout line in tarnelc) plus the desktop's
// hooks into its query editor. The hooks do nothing unless a front end
// overrides them.
#pragma once

#include <string>

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  /// One user-facing report, exactly as the engine words it.
  virtual void ShowMessage(const std::string& text) = 0;

  /// The query list was replaced (LoadQueries): refresh the query selector.
  virtual void QueriesLoaded() {}
  /// Show query index (0-based) in the query editor.
  virtual void SelectQuery(int /*index*/) {}
  /// Put the caret into the filter field at pos (0-based).
  virtual void SetFilterCaret(int /*pos*/) {}
  /// The option bits were loaded: set the Add/Sync, exclude, include and
  /// xchain controls from them.
  virtual void ShowQueryFlags(int /*flags*/) {}
  /// A query was composed from the editor's fields: show it in the URL label.
  virtual void ShowQueryUrl(const std::string& /*url*/) {}
  /// The group's queries ran without a problem; its lists are read next
  /// (MarkGroupMembers). Tarnel enables Update group and empties its member
  /// list here, so a failed read leaves them so.
  virtual void QueriesFound() {}
  /// The filter parser's report when its schema test does not find an
  /// attribute; the programs word it differently (tarnelc: "UNknown attribute").
  virtual std::string UnknownAttributeReport() const { return "Unknown attribute"; }
};
