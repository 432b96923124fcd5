// tarnelc's program body: banner, client start, context, tree choice,
// settings, attribute map, options, the groups, clean-up and exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/Updater.h"
#include "directory/ConnectedTrees.h"
#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

/// Runs tarnelc with args (the arguments after the program name) and returns
/// its exit code: 0 at every orderly end, 1 when an exception ended the run,
/// after the clean-up, with the exception's message as one line on err.
/// programDir is the folder of the running program, with its final "/";
/// Tarnel.ini and mappings.dat are looked for there (or in the data folder).
int UpdaterMain(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
                std::ostream& err);

/// Takes the options out of u.opts.Params, then hands the one remaining
/// argument to the group processing, or writes the usage text.
void ParseOptionsAndRun(Updater& u);
