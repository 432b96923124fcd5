/*
 * Turns the program's arguments into a StringList, then pulls switches and "name=value" options
 * out of it, so only the arguments no option took remain. TakeOptions must run before the
 * remaining count is checked.
 */
#include "cli/Options.h"

StringList BuildParamList(int argc, const char* const* argv) {
  StringList params;
  // Starts at 1 so that the program name in argv[0] is never taken as an argument.
  for (int i = 1; i < argc; ++i) params.Add(argv[i]);
  return params;
}

StringList BuildParamList(const std::vector<std::string>& args) {
  StringList params;
  for (const std::string& a : args) params.Add(a);
  return params;
}

bool FindSwitch(StringList& params, std::string_view sw) {
  for (size_t i = 0; i < params.Count(); ++i) {
    if (SameText(params[i], sw)) {
      params.Delete(i);
      return true;
    }
  }
  return false;
}

bool FindValuedOption(StringList& params, std::string_view name, std::string& value) {
  for (size_t i = 0; i < params.Count(); ++i) {
    const std::string& arg = params[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos) continue;
    // Only the text before the first "=" is compared, so "/f=a=b" matches "/f" and gives the value
    // "a=b".
    if (!SameText(std::string_view(arg).substr(0, eq), name)) continue;
    value = arg.substr(eq + 1);
    params.Delete(i);
    return true;
  }
  return false;
}

void TakeOptions(UpdaterOptions& opts, bool& addMode) {
  opts.OptVerbose = FindSwitch(opts.Params, "/v");
  opts.OptShowQuery = FindSwitch(opts.Params, "/sq");
  opts.OptTestRun = FindSwitch(opts.Params, "/t");
  // Verbose is forced on only after the three plain switches are read, so "/t" alone still gives
  // verbose lines.
  if (opts.OptTestRun) opts.OptVerbose = true;

  opts.FilterMode = false;
  // Without "/f" the function returns here. Any "/a", "/e" or "/i" then stays in Params and pushes
  // the count past one, which prints the usage text; addMode is left untouched.
  if (!FindValuedOption(opts.Params, "/f", opts.FilterOption)) return;
  addMode = FindSwitch(opts.Params, "/a");
  // The groups are cleared first because FindValuedOption leaves value unchanged when its option
  // is absent, so a missing "/e" or "/i" leaves that group empty.
  opts.ExcludeGroup.clear();
  opts.IncludeGroup.clear();
  FindValuedOption(opts.Params, "/e", opts.ExcludeGroup);
  FindValuedOption(opts.Params, "/i", opts.IncludeGroup);
  opts.FilterMode = true;
}

const std::vector<std::string>& UsageLines() {
  static const std::vector<std::string> lines = {
      "Use one of following commandlines:",
      "tarnelc groupname [options]",
      "tarnelc @filename [options]",
      "",
      "Options:",
      "/v     verbose",
      "/sq    show query",
      "/t     test (also set verbose)",
      "/tree=<treename> [/pt]",
      "/pt can only be used in combination with /tree",
      "",
      "if file or groupname contains a space please enclose it with \" \"",
  };
  return lines;
}
