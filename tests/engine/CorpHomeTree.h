// A small tree for the settings and stored-query tests: a server FS1 with the
// volume DATA, users with and without a home directory on it, and groups
// with stored queries. Each test gets a fresh client home and an
// EngineState whose context is logged in to the tree.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/EngineTreeTest.h"

// user1's "Home Directory" is DATA.corp;users\user1 (base64 would also do;
// a plain value keeps the backslash).
inline const char* const kCorpHomeLdif = R"(version: 1

dn: o=corp
objectClass: organization
o: corp

dn: cn=FS1,o=corp
objectClass: ncpServer
cn: FS1

dn: cn=DATA,o=corp
objectClass: volume
cn: DATA
hostServer: cn=FS1,o=corp
hostResourceName: DATA

dn: cn=admin,o=corp
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: cn=user1,o=corp
objectClass: inetOrgPerson
cn: user1
sn: User
ndsHomeDirectory: 0#cn=DATA,o=corp#users\user1

dn: cn=rooted,o=corp
objectClass: inetOrgPerson
cn: rooted
sn: Rooted
ndsHomeDirectory: 0#cn=DATA,o=corp#\users\rooted\

dn: cn=nohome,o=corp
objectClass: inetOrgPerson
cn: nohome
sn: Nohome

dn: cn=staff,o=corp
objectClass: groupOfNames
cn: staff
l: q:ldap:///o=corp??sub?(sn=User)
l: S:5

dn: cn=empty,o=corp
objectClass: groupOfNames
cn: empty
)";

class CorpHomeTest : public EngineTreeTest {
 protected:
  void SetUp() override {
    EngineTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kCorpHomeLdif));
  }
  void LogInAs(const std::string& user) { EngineTreeTest::LogInAs("CORP", user); }
};
