// Generator of large directory trees as LDIF, for the benchmarks.
//
// The tree: one organization, `ous` organizational units below it, `users`
// users spread evenly over the units (user i lives in unit i % ous), and
// `groups` groups in the organization. Every tenth user (i % 10 == 0) carries
// the distinctive title kRareTitle, so a subtree search for it finds 10% of
// the users. Group g carries a stored query (query attribute "L") that finds
// the rare-title users of unit g % ous, option bits 0 (Sync), and as present
// members two users of that unit: one the query finds (kept) and one it does
// not (removed by a run); the query finds more (added by a run).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnel::bench {

inline constexpr const char* kRareTitle = "Quantum Auditor";
inline constexpr const char* kCommonTitle = "Clerk";
inline constexpr const char* kTaggedType = "tagged";

struct BigTreeOptions {
  std::string organization = "BIG";  // o=BIG; the tree's top object
  size_t users = 100000;
  size_t ous = 100;
  size_t groups = 1000;
  /// Each user i gets the "employeeType" values of the shares it is in:
  /// "p1" when i % 100 == 0, "p10" when i % 10 == 0, "p50" when i % 2 == 0,
  /// so that one equality finds 1%, 10% or 50% of the users.
  bool shares = false;
  /// When not 0, each user i with i % tagEvery == 0 also gets the
  /// "employeeType" value kTaggedType, so that one equality finds
  /// users / tagEvery of them (a set of any size, where the shares are fixed
  /// parts).
  size_t tagEvery = 0;
};

/// Writes the whole tree as LDIF, parents before children, members after
/// the users they name.
void WriteBigTreeLdif(std::ostream& out, const BigTreeOptions& options);

/// Writes the LDIF into a file; throws std::runtime_error when it cannot.
void WriteBigTreeLdifFile(const std::string& path, const BigTreeOptions& options);

/// The typeless dotted names of the groups ("grp0001.BIG"), in creation order.
std::vector<std::string> BigTreeGroupNames(const BigTreeOptions& options);

/// The typeless dotted name of user i ("u000012.ou012.BIG").
std::string BigTreeUserName(const BigTreeOptions& options, size_t i);

/// The "employeeType" value of the users in one share (percent 1, 10 or 50).
std::string BigTreeShareValue(size_t percent);

/// The LDAP DN of user i ("cn=u000012,ou=ou012,o=BIG").
std::string BigTreeUserDn(const BigTreeOptions& options, size_t i);

/// How many users carry kRareTitle.
size_t BigTreeRareUsers(const BigTreeOptions& options);

}  // namespace tarnel::bench
