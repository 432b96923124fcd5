#include "cli/UpdaterMain.h"

#include <exception>

#include "cli/GroupProcessing.h"
#include "directory/ClientSession.h"
#include "directory/NWBase.h"
#include "engine/AttributeMap.h"
#include "engine/Settings.h"

namespace {

const char* const kBannerTitle = "Tarnel-commandline utility 1.02";
const char* const kBannerNotice = "(c) the Tarnel developers - keeps group members in step with stored queries";

/// The clean-up once the context exists, also after an exception: the
/// arguments, the session (context and client libraries), the map.
class CleanUp {
 public:
  CleanUp(Updater& u, ClientSession& session) : u_(u), session_(session) {}
  CleanUp(const CleanUp&) = delete;
  CleanUp& operator=(const CleanUp&) = delete;
  ~CleanUp() {
    u_.opts.Params.Clear();
    session_.End();
    FreeAttributeMap(u_.state);
  }

 private:
  Updater& u_;
  ClientSession& session_;
};

/// The "/tree" choice: false when the run ends because "/tree" names no connected tree.
bool ChooseTree(Updater& u) {
  std::string tree;
  if (!FindValuedOption(u.opts.Params, "/tree", tree)) return true;
  u.state.TreeName = tree;
  StringList trees = GetConnectedTrees(u.state.DSContext);
  if (!trees.Contains(tree)) {
    u.console.Line("Sorry you aren't connected to the tree: " + tree);
    return false;
  }
  bool preferred = FindSwitch(u.opts.Params, "/pt");
  SetContextTree(u.state.DSContext, tree, preferred);  // a failed switch goes on with the old tree
  return true;
}

/// The report of an exception that ends the run (its ErrorText); exit code 1.
int ReportError(Console& console, const std::exception& e) {
  console.ErrorLine(ErrorText(e));
  return 1;
}

/// The run once the context exists: tree, settings, map, options, groups.
void RunWithContext(Updater& u, const std::vector<std::string>& args) {
  u.opts.Params = BuildParamList(args);
  if (!ChooseTree(u)) return;
  if (!LocateSettingsFolder(u.state, u.frontEnd)) return;
  u.state.TreeName = GetTreeName(u.state.DSContext);
  LoadSettings(u.state, kConsoleSettings);
  LoadAttributeMap(u.state);
  ParseOptionsAndRun(u);
  if (u.opts.OptTestRun) {
    u.console.Line("");
    u.console.Line("Test run, no updates done!");
  }
}

}  // namespace

void ParseOptionsAndRun(Updater& u) {
  TakeOptions(u.opts, u.state.AddMode);
  if (u.opts.Params.Count() != 1) {
    for (const std::string& line : UsageLines()) u.console.Line(line);
    return;
  }
  const std::string arg = u.opts.Params[0];
  if (!arg.empty() && arg[0] == '@') {
    ProcessGroupFile(u, arg);
  } else {
    ProcessGroup(u, arg);
  }
}

int UpdaterMain(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
                std::ostream& err) {
  Console console(out, err);
  console.Line(kBannerTitle);
  console.Line(kBannerNotice);
  console.Line("");

  // Its two earliest ends leave the client as they found it.
  ClientSession session(ClientShutDown::kOnceContextMade);
  switch (session.Start()) {
    case SessionStart::kStarted:
      break;
    case SessionStart::kStoreFailed:
      return ReportError(console, DirError(session.ClientResult()));
    case SessionStart::kNoClient:
      console.Line("Novell Client not installed?");
      return 0;
    case SessionStart::kNoContext:
      console.Line("Error getting context handle, program stops");
      return 0;
  }

  Updater u(console);
  u.state.DSContext = session.Context();
  u.state.ProgramDir = programDir;
  try {
    CleanUp cleanUp(u, session);
    RunWithContext(u, args);
  } catch (const std::exception& e) {
    return ReportError(console, e);
  } catch (...) {
    console.ErrorLine("tarnelc: the run ended by an unexpected error");
    return 1;
  }
  return 0;
}
