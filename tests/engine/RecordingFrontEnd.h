// A front end for engine tests: records every message and hook call.
#pragma once

#include <string>
#include <vector>

#include "engine/FrontEnd.h"

class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message:" + text);
  }
  void QueriesLoaded() override { ++queriesLoaded; }
  void SelectQuery(int index) override { events.push_back("select:" + std::to_string(index)); }
  void SetFilterCaret(int pos) override { events.push_back("caret:" + std::to_string(pos)); }
  void ShowQueryFlags(int flags) override { shownFlags.push_back(flags); }
  void ShowQueryUrl(const std::string& url) override { shownUrls.push_back(url); }
  void QueriesFound() override { events.push_back("found"); }

  std::vector<std::string> messages;
  /// Messages and the editor hooks (query shown, caret, queries found) in the
  /// order they came.
  std::vector<std::string> events;
  int queriesLoaded = 0;
  std::vector<int> shownFlags;
  std::vector<std::string> shownUrls;
};
