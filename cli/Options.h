// tarnelc's command line: the argument list, the switches and valued options,
// and the usage text.
//
// A plain switch ("/v", "/sq", "/t", "/pt", "/a") matches an argument that
// equals it as a whole, in any case. A valued option ("/tree", "/f", "/e",
// "/i") is one argument "option=value", recognised by the part before its
// first "=" in any case; "/tree" without "=" is no option. Each option is
// taken once: the first matching argument is removed, a second copy stays and
// so leaves more than one argument behind (which prints the usage text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"

/// The options of one run; they hold for every group of a group file.
struct UpdaterOptions {
  StringList Params;  // the arguments that no option has taken yet
  bool OptVerbose = false;
  bool OptShowQuery = false;
  bool OptTestRun = false;
  bool FilterMode = false;
  std::string FilterOption;
  std::string ExcludeGroup;
  std::string IncludeGroup;
};

/// The program's arguments, first to last, as the system split the command
/// line (the shell has already removed the quotes).
StringList BuildParamList(int argc, const char* const* argv);
StringList BuildParamList(const std::vector<std::string>& args);

/// When an argument equals sw (whole, any case): removes the first such
/// argument and returns true.
bool FindSwitch(StringList& params, std::string_view sw);

/// When an argument's part before its first "=" equals name (any case):
/// removes the first such argument, sets value to everything after that "="
/// (possibly empty) and returns true. value is untouched otherwise.
bool FindValuedOption(StringList& params, std::string_view name, std::string& value);

/// Takes "/v", "/sq", "/t" and, only when "/f" is given, "/a", "/e" and "/i"
/// out of opts.Params. addMode is set only with "/f" (else each group's
/// stored option bits decide).
void TakeOptions(UpdaterOptions& opts, bool& addMode);

/// The twelve lines written when not exactly one argument remains.
const std::vector<std::string>& UsageLines();
