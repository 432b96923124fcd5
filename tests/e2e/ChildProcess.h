// Runs a program as a child process and collects what it wrote.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ChildResult {
  int exitCode = -1;                 // -1 when the child did not end normally
  bool killed = false;               // ended by the kill of ChildOptions::killAfter
  std::vector<std::string> out;      // standard output, one entry per line
  std::vector<std::string> err;      // standard error, one entry per line
};

struct ChildOptions {
  std::string workDir;               // the child's current folder; "" keeps ours
  std::vector<std::string> unsetEnv; // variables the child does not inherit
  std::vector<std::string> setEnv;   // "NAME=value" entries added or replacing
  /// Kills the child (SIGKILL) this long after its start, unless it ended before.
  std::optional<std::chrono::microseconds> killAfter;
  /// Kills the child (SIGKILL) when it has not ended this long after its
  /// start: a child that would hang fails its test instead of hanging it.
  std::optional<std::chrono::milliseconds> timeout;
  /// Run as the user nobody when the test runs as root, so that folders of
  /// mode 0700 or less are closed to the child as they are to other users.
  bool asOtherUser = false;
};

/// Starts program with args (argv[0] is program), waits for it and returns
/// its exit code and output. Output goes through files in the system's temp
/// folder, so a chatty child cannot block on a full pipe.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

/// The lines of text: split at "\n", a final "\n" adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);
