// A big tree with named groups of the benchmark's own, in a client home of
// its own, and tarnelc on it: made by one import and kept for all the runs
// of a benchmark.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "bench/support/TarnelcProgram.h"

namespace tarnel::bench {

/// A group below the organization: "cn=<name>", with a stored query from the
/// organization (Sync) when filter is not empty, and as present members (on
/// all three sides, which the import fills in) the users i for which
/// isMember(i) holds.
struct BenchGroup {
  std::string name;
  std::string filter;
  std::function<bool(size_t)> isMember;
};

/// Writes the group's LDIF entry.
void WriteBenchGroupLdif(std::ostream& out, const BigTreeOptions& options, const BenchGroup& group);

/// Writes the tree of options, its administrator and the groups as LDIF.
void WriteGroupTreeLdif(std::ostream& out, const BigTreeOptions& options,
                        const std::vector<BenchGroup>& groups);

class GroupTree {
 public:
  GroupTree(const BigTreeOptions& options, const std::vector<BenchGroup>& groups);

  const BigTreeOptions& Options() const { return options_; }
  std::string StorePath() const;
  /// The group's typeless dotted name ("one.BIG").
  std::string GroupName(const std::string& name) const { return name + "." + options_.organization; }
  /// One tarnelc run on the group with the filter of /f from the organization.
  void RunWithFilter(const std::string& group, const std::string& filter) const;
  /// One tarnelc run on the group with its stored query.
  void Run(const std::string& group) const;

 private:
  BenchHome home_;
  BigTreeOptions options_;
  std::unique_ptr<TarnelcProgram> program_;
};

/// The Tree of users, made by make(users) on first use; one tree at a
/// time, as a home holds hundreds of megabytes at the largest sizes: the
/// tree of another size is removed first.
template <typename Tree>
Tree& TreeOfSize(size_t users, std::unique_ptr<Tree> (*make)(size_t)) {
  static size_t made = 0;
  static std::unique_ptr<Tree> tree;
  if (made != users) {
    tree.reset();
    tree = make(users);
    made = users;
  }
  return *tree;
}

}  // namespace tarnel::bench
