// The engine's message channel in tarnelc: each report is one console line.
#pragma once

#include <string>

#include "cli/Console.h"
#include "engine/FrontEnd.h"

class ConsoleFrontEnd : public FrontEnd {
 public:
  explicit ConsoleFrontEnd(Console& console) : console_(console) {}
  void ShowMessage(const std::string& text) override { console_.Line(text); }
  /// tarnelc writes this report with its second letter in capitals; scripts
  /// that watch the output look for it so.
  std::string UnknownAttributeReport() const override { return "UNknown attribute"; }

 private:
  Console& console_;
};
