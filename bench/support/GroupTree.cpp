/*
 * Builds one benchmark tree with extra groups of its own. The big tree, its administrator and each
 * BenchGroup are written as one LDIF stream and imported. tarnelc is then set up on that home, and
 * each run uses either a group's stored query or a filter given on the command line.
 */
#include "bench/support/GroupTree.h"

#include <ostream>
#include <sstream>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/Store.h"

namespace tarnel::bench {

void WriteBenchGroupLdif(std::ostream& out, const BigTreeOptions& options, const BenchGroup& group) {
  const std::string& org = options.organization;
  out << "dn: cn=" << group.name << ",o=" << org << "\nobjectClass: groupOfNames\ncn: " << group.name << "\n";
  // A group without a filter gets neither the query value nor the "s:0" option value.
  if (!group.filter.empty()) out << "l: q:ldap:///o=" << org << "??sub?" << group.filter << "\nl: s:0\n";
  // An empty isMember adds no members. Otherwise every user index is tested, so the entry grows
  // with the tree.
  if (group.isMember)
    for (size_t i = 0; i < options.users; ++i)
      if (group.isMember(i)) out << "member: " << BigTreeUserDn(options, i) << "\n";
  out << "\n";
}

void WriteGroupTreeLdif(std::ostream& out, const BigTreeOptions& options,
                        const std::vector<BenchGroup>& groups) {
  WriteBigTreeLdif(out, options);
  out << AdminEntryLdif(options.organization);
  for (const BenchGroup& group : groups) WriteBenchGroupLdif(out, options, group);
}

GroupTree::GroupTree(const BigTreeOptions& options, const std::vector<BenchGroup>& groups)
    : options_(options) {
  // home_ is declared before options_ and program_, so the temporary home already exists and
  // DIRCLIENT_HOME names it when the import runs.
  std::stringstream ldif;
  WriteGroupTreeLdif(ldif, options_, groups);
  dirclient::ImportLdif(options_.organization, ldif);
  program_ = std::make_unique<TarnelcProgram>(home_, options_.organization);
}

std::string GroupTree::StorePath() const {
  return dirclient::TreeStore::PathFor(home_.Path(), options_.organization);
}

void GroupTree::RunWithFilter(const std::string& group, const std::string& filter) const {
  const std::string& org = options_.organization;
  // The /f value is single-quoted because TarnelcProgram::Run hands the whole command to a shell.
  program_->Run(GroupName(group) + " '/f=ldap:///o=" + org + "??sub?" + filter + "'");
}

void GroupTree::Run(const std::string& group) const { program_->Run(GroupName(group)); }

}  // namespace tarnel::bench
