// A front end for engine tests: records every message and hook call.
#pragma once

#include <string>
#include <vector>

#include "engine/FrontEnd.h"

class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void QueriesLoaded() override { ++queriesLoaded; }
  void ShowQueryFlags(int flags) override { shownFlags.push_back(flags); }
  void ShowQueryUrl(const std::string& url) override { shownUrls.push_back(url); }

  std::vector<std::string> messages;
  int queriesLoaded = 0;
  std::vector<int> shownFlags;
  std::vector<std::string> shownUrls;
};
