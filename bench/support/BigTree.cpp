/*
 * Writes the benchmark tree as LDIF. Small helpers build zero-padded names and DNs, and WriteUser
 * and WriteGroup each emit one entry. WriteBigTreeLdif writes the organization, then the units,
 * the users and the groups, so every entry follows its parent and the users it names. The public
 * name helpers share the same numbering, so the names they return match the written entries.
 */
#include "bench/support/BigTree.h"

#include <cstdio>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tarnel::bench {
namespace {

constexpr const char* kCities[] = {"Amsterdam", "Boston", "Denver", "Lisbon", "Oslo"};

std::string Numbered(const char* prefix, int width, size_t n) {
  char buf[32];
  // %0*zu pads n to width digits: prefix "u", width 6 and n 12 give "u000012", and larger numbers
  // just grow wider.
  std::snprintf(buf, sizeof buf, "%s%0*zu", prefix, width, n);
  return buf;
}

std::string OuName(size_t ou) { return Numbered("ou", 3, ou); }
std::string UserCn(size_t i) { return Numbered("u", 6, i); }
std::string GroupCn(size_t g) { return Numbered("grp", 4, g); }

// Zero units counts as one, so the modulo in UserDn and UnitUser never divides by zero.
size_t OuCount(const BigTreeOptions& o) { return o.ous == 0 ? 1 : o.ous; }

std::string OrgDn(const BigTreeOptions& o) { return "o=" + o.organization; }
std::string OuDn(const BigTreeOptions& o, size_t ou) { return "ou=" + OuName(ou) + "," + OrgDn(o); }
std::string UserDn(const BigTreeOptions& o, size_t i) {
  return "cn=" + UserCn(i) + "," + OuDn(o, i % OuCount(o));
}

bool IsRare(size_t i) { return i % 10 == 0; }

void WriteUser(std::ostream& out, const BigTreeOptions& o, size_t i) {
  out << "dn: " << UserDn(o, i) << "\n"
      << "objectClass: inetOrgPerson\n"
      << "cn: " << UserCn(i) << "\n"
      << "sn: Surname" << i % 997 << "\n"
      << "givenName: Given" << i % 89 << "\n"
      << "title: " << (IsRare(i) ? kRareTitle : kCommonTitle) << "\n"
      << "l: " << kCities[i % 5] << "\n";
  // With shares on, user 20 gets p10 and p50 (20 % 10 and 20 % 2 are zero) but not p1 (20 % 100 is
  // 20).
  if (o.shares)
    for (size_t percent : {1, 10, 50})
      if (i % (100 / percent) == 0) out << "employeeType: " << BigTreeShareValue(percent) << "\n";
  // A tagEvery of zero means no tags and avoids a modulo by zero.
  if (o.tagEvery != 0 && i % o.tagEvery == 0) out << "employeeType: " << kTaggedType << "\n";
  out << "\n";
}

// The users of unit ou are ou, ou + n, ou + 2n, ... (n units); the k-th of
// them has the index ou + k * n.
size_t UnitUser(const BigTreeOptions& o, size_t ou, size_t k) { return ou + k * OuCount(o); }

void WriteGroup(std::ostream& out, const BigTreeOptions& o, size_t g) {
  // Units are reused cyclically: with 100 units, groups 5 and 105 both query unit ou005.
  size_t ou = g % OuCount(o);
  out << "dn: cn=" << GroupCn(g) << "," << OrgDn(o) << "\n"
      << "objectClass: groupOfNames\n"
      << "cn: " << GroupCn(g) << "\n"
      << "l: q:ldap:///ou=" << OuName(ou) << ".o=" << o.organization << "??sub?(title=" << kRareTitle << ")\n"
      << "l: s:0\n";
  // One member the query finds and one it does not, when the unit has them.
  for (size_t k = 0; k < 10; ++k) {
    size_t i = UnitUser(o, ou, k);
    // Later k only give larger indexes, so the first one past the user count ends the scan.
    if (i >= o.users) break;
    if (IsRare(i)) {
      out << "member: " << UserDn(o, i) << "\n";
      break;
    }
  }
  for (size_t k = 0; k < 10; ++k) {
    size_t i = UnitUser(o, ou, k);
    if (i >= o.users) break;
    if (!IsRare(i)) {
      out << "member: " << UserDn(o, i) << "\n";
      break;
    }
  }
  out << "\n";
}

}  // namespace

void WriteBigTreeLdif(std::ostream& out, const BigTreeOptions& o) {
  out << "version: 1\n\n";
  out << "dn: " << OrgDn(o) << "\nobjectClass: organization\no: " << o.organization << "\n\n";
  for (size_t ou = 0; ou < OuCount(o); ++ou)
    out << "dn: " << OuDn(o, ou) << "\nobjectClass: organizationalUnit\nou: " << OuName(ou) << "\n\n";
  for (size_t i = 0; i < o.users; ++i) WriteUser(out, o, i);
  for (size_t g = 0; g < o.groups; ++g) WriteGroup(out, o, g);
}

void WriteBigTreeLdifFile(const std::string& path, const BigTreeOptions& o) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream is checked after opening and again after the flush, so a failed create and a failed
  // write both throw.
  if (!out) throw std::runtime_error("cannot create " + path);
  WriteBigTreeLdif(out, o);
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> BigTreeGroupNames(const BigTreeOptions& o) {
  std::vector<std::string> names;
  names.reserve(o.groups);
  for (size_t g = 0; g < o.groups; ++g) names.push_back(GroupCn(g) + "." + o.organization);
  return names;
}

std::string BigTreeUserName(const BigTreeOptions& o, size_t i) {
  return UserCn(i) + "." + OuName(i % OuCount(o)) + "." + o.organization;
}

std::string BigTreeShareValue(size_t percent) { return "p" + std::to_string(percent); }

std::string BigTreeUserDn(const BigTreeOptions& o, size_t i) { return UserDn(o, i); }

// Counts the i in 0..users-1 with i % 10 == 0 by rounding up: 25 users give 3 (users 0, 10 and
// 20).
size_t BigTreeRareUsers(const BigTreeOptions& o) { return (o.users + 9) / 10; }

}  // namespace tarnel::bench
