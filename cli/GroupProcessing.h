// What tarnelc does with its one argument: one group, or each group named in
// a group file ("@" and the file name).
#pragma once

#include <string>

#include "cli/Updater.h"

/// fileName is the argument with its leading "@". "File not found" when the
/// file is missing; otherwise "Process: " + line and the group for each line,
/// lines taken unchanged (an empty line is a group with an empty name).
/// Throws FileError when the file exists but cannot be read.
void ProcessGroupFile(Updater& u, const std::string& fileName);

/// Runs the group's queries (stored, or from "/f"), reconciles the result with
/// the members and the include/exclude lists and applies it, one console line
/// per entry when verbose. "Object not found!" for a missing group. A
/// directory error leaves as an exception; entries applied before it stay.
void ProcessGroup(Updater& u, const std::string& group);

/// Fills u.state.Queries from the "/f" value cut at every ";" and sets
/// UseExcludes/UseIncludes from whether "/e"/"/i" were given.
void QueriesFromOption(Updater& u);

