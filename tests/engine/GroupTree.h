// A demo-like tree for the query run and membership tests: two departments,
// users with a value of every syntax the filter parser accepts, and groups
// that store queries, option bits, members, always-includes and excludes.
// Each test gets a fresh client home, the administrator's context, the
// tree's attribute map (mappings.dat as the demo ships it, then the schema)
// and the engine's state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/AttributeMap.h"
#include "tests/engine/EngineTreeTest.h"

// Present members carry all three sides: the group's "Member", the user's
// "Group Membership" and "Security Equals".
//
// "Sales Team" (Sync, excludes and includes) finds jdoe, kbos and mvries by
// title in Sales and jdoe and pjans as managers in Amsterdam; its members are
// jdoe, asmit, kbos and tvisser; it always includes asmit and admin and
// excludes kbos and admin.
// "Amsterdam" (Add mode) finds jdoe, kbos and pjans on the whole tree; its
// members are jdoe and mvries; its exclude list is not applied.
inline const char* const kGroupTreeLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: ou=Sales,o=CORP
objectClass: organizationalUnit
ou: Sales

dn: ou=Inside,ou=Sales,o=CORP
objectClass: organizationalUnit
ou: Inside

dn: ou=Engineering,o=CORP
objectClass: organizationalUnit
ou: Engineering

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: cn=jdoe,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: jdoe
sn: Doe
title: Sales Manager
l: Amsterdam
description: first floor
telephoneNumber: +31 20 555 0101
loginDisabled: FALSE
loginGraceLimit: 6
serialNumber: SN-0001
numericId: 1001
unixHome: /home/jdoe
loginTime: 1800000000
revisionCount: 4
groupMembership: cn=Sales Team,ou=Sales,o=CORP
securityEquals: cn=Sales Team,ou=Sales,o=CORP
groupMembership: cn=Amsterdam,o=CORP
securityEquals: cn=Amsterdam,o=CORP

dn: cn=mvries,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: mvries
sn: de Vries
title: Sales Rep
l: Rotterdam
telephoneNumber: +31 10 555 0102
loginDisabled: TRUE
loginGraceLimit: 31
serialNumber: SN-0002
numericId: 1002
unixHome: /home/MVries
loginTime: 1600000000
revisionCount: 9
groupMembership: cn=Amsterdam,o=CORP
securityEquals: cn=Amsterdam,o=CORP

dn: cn=kbos,ou=Inside,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: kbos
sn: Bos
title: Sales Rep
l: Amsterdam
description: second floor
groupMembership: cn=Sales Team,ou=Sales,o=CORP
securityEquals: cn=Sales Team,ou=Sales,o=CORP

dn: cn=asmit,ou=Engineering,o=CORP
objectClass: inetOrgPerson
cn: asmit
sn: Smit
title: Engineer
l: Utrecht
manager: cn=jdoe,ou=Sales,o=CORP
groupMembership: cn=Sales Team,ou=Sales,o=CORP
securityEquals: cn=Sales Team,ou=Sales,o=CORP

dn: cn=pjans,ou=Engineering,o=CORP
objectClass: inetOrgPerson
cn: pjans
sn: Jans
title: Engineering Manager
l: Amsterdam

dn: cn=tvisser,ou=Engineering,o=CORP
objectClass: inetOrgPerson
cn: tvisser
sn: Visser
title: Engineer
l: Utrecht
groupMembership: cn=Sales Team,ou=Sales,o=CORP
securityEquals: cn=Sales Team,ou=Sales,o=CORP

dn: cn=Sales Team,ou=Sales,o=CORP
objectClass: groupOfNames
cn: Sales Team
l: q:ldap:///ou=sales.o=corp??sub?(title=Sales*)
l: q:ldap:///o=corp??sub?(&(l=Amsterdam)(title=*Manager))
l: s:6
member: cn=jdoe,ou=Sales,o=CORP
member: cn=asmit,ou=Engineering,o=CORP
member: cn=kbos,ou=Inside,ou=Sales,o=CORP
member: cn=tvisser,ou=Engineering,o=CORP
owner: cn=asmit,ou=Engineering,o=CORP
owner: cn=admin,o=CORP
seeAlso: cn=kbos,ou=Inside,ou=Sales,o=CORP
seeAlso: cn=admin,o=CORP

dn: cn=Amsterdam,o=CORP
objectClass: groupOfNames
cn: Amsterdam
l: q:ldap:///t=CORP??sub?(l=amsterdam)
l: s:1
member: cn=jdoe,ou=Sales,o=CORP
member: cn=mvries,ou=Sales,o=CORP
seeAlso: cn=jdoe,ou=Sales,o=CORP

dn: cn=Empty,o=CORP
objectClass: groupOfNames
cn: Empty
)";

/// mappings.dat as the demo ships it.
inline const char* const kGroupTreeMappings =
    "sn=Surname\r\ngivenname=Given Name\r\nmail=Internet EMail Address\r\nuid=CN\r\n"
    "objectclass=Object Class\r\ntel=Telephone Number\r\n";

class GroupTreeTest : public EngineTreeTest {
 protected:
  void SetUp() override {
    EngineTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kGroupTreeLdif));
    ASSERT_NO_FATAL_FAILURE(LogInAs("CORP", "admin.CORP"));
    state_.DataDir = ClientHome() + "/data/";
    std::filesystem::create_directories(state_.DataDir);
    std::ofstream(state_.DataDir + "mappings.dat", std::ios::binary) << kGroupTreeMappings;
    LoadAttributeMap(state_);
    DirClientClearFaults();
  }
  /// A line in front of the map, as if mappings.dat began with it.
  void AddToAttributeMap(const std::string& line) {
    state_.AttrMap->Insert(0, line);
    IndexAttributeMap(state_);
  }
};
