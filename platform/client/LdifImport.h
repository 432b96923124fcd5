// The steps that let ImportLdif load a directory server's export as it is:
// which lines it leaves out, the summary of what it left out or filled in,
// the domain components above the export's top entry, and the back links of
// group members. Each step is a function of its own, called from Ldif.cpp.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/client/Store.h"

namespace dirclient {

/// True for the attributes a server adds to an entry for its own
/// bookkeeping (createTimestamp, entryUUID, entryCSN, ...), which an import
/// leaves out. Names the schema knows are never asked about.
bool IsOperationalAttribute(const std::string& type);
/// True for "userPassword" in any case.
bool IsPasswordAttribute(const std::string& type);

/// What an import left out or filled in beyond the file's own values.
class ImportTally {
 public:
  void LeftOutOperational() { ++operational_; }
  void LeftOutUnknownAttribute(const std::string& name) { Count(unknownAttrs_, name); }
  void LeftOutUnknownClass(const std::string& name) { Count(unknownClasses_, name); }
  void LeftOutUnknownObjectName() { ++unknownObjects_; }
  void LeftOutPassword() { ++passwordsLeftOut_; }
  void KeptPassword() { ++passwords_; }
  void MadeDomain(const std::string& dn) { domains_.push_back(dn); }
  void FilledBackLinks(int n) { backLinks_ += n; }

  /// One line per kind of thing counted, none when nothing was; unknown
  /// names one line each, sorted without case. Never a password value.
  std::vector<std::string> Lines() const;

 private:
  using Counts = std::map<std::string, std::pair<std::string, int>>;  // small letters -> (as written, count)
  static void Count(Counts& counts, const std::string& name);

  int operational_ = 0;
  int unknownObjects_ = 0;
  int passwordsLeftOut_ = 0;
  int passwords_ = 0;
  int backLinks_ = 0;
  Counts unknownAttrs_;
  Counts unknownClasses_;
  std::vector<std::string> domains_;
};

/// The input of an import, read once for each of its passes: a stream that
/// can seek is read again from where it stood; one that cannot (a pipe) is
/// copied first into a temporary file that no other program sees and that
/// goes with this object.
class RereadableInput {
 public:
  /// Throws AdminError when the copy cannot be made.
  explicit RereadableInput(std::istream& in);
  /// The input from its start, for the next pass.
  std::istream& Rewound();

 private:
  std::istream* in_;
  std::istream::pos_type start_;
  std::fstream copy_;
};

/// The names of the entries of an input (keys without case, as hashes), so
/// that a parent that comes later in the input is told from one that is
/// missing. A rare false "later" only sets an entry aside until the end.
class InputNames {
 public:
  void Add(const std::string& key) { hashes_.insert(std::hash<std::string>{}(key)); }
  bool MayHave(const std::string& key) const { return hashes_.count(std::hash<std::string>{}(key)) > 0; }

 private:
  std::unordered_set<size_t> hashes_;
};

/// The id of the object above an entry (parentRdns: the entry's DN without
/// its first part, leaf first), made as Domain objects where missing when
/// every missing part is a domain component ("dc="): an export's top entry
/// dc=example,dc=com comes without dc=com. -1 when a missing part is of
/// another type. Answers the CreateObject code of a refused creation in rc.
int64_t MakeDomainComponents(TreeStore& st,
                             const std::vector<std::pair<std::string, std::string>>& parentRdns,
                             ImportTally& tally, int& rc);

/// Gives member the other two sides of its membership in group, as adding a
/// member does: group in its "Group Membership", a security equivalence to
/// group in its "Security Equals" with member in the group's "Equivalent To
/// Me". Values present already stay as they are.
void AddMemberBackLinks(TreeStore& st, int64_t group, int64_t member, ImportTally& tally);

/// AddMemberBackLinks for every "Member" value stored after the value row
/// afterRow, in the order the values were stored, a bounded batch at a time.
void AddBackLinksOfMembersAfter(TreeStore& st, int64_t afterRow, ImportTally& tally);

}  // namespace dirclient
