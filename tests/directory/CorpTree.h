// A small tree for the directory layer's tests: one organization with two
// units, a few users, a group, and a fresh typeless context logged in as the
// tree's administrator.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "directory/NWBase.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientTest.h"
#include "tests/support/ClientHome.h"
#include "tests/support/FixedDateTimeFormat.h"

// "title" of alice is "  padded value  " (base64, so the blanks survive LDIF).
inline const char* const kCorpLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: ou=sales,o=CORP
objectClass: organizationalUnit
ou: sales

dn: ou=eng,ou=sales,o=CORP
objectClass: organizationalUnit
ou: eng

dn: ou=empty,o=CORP
objectClass: organizationalUnit
ou: empty

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: cn=alice,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: alice
sn: Alice
description: b
description: a
title:: ICBwYWRkZWQgdmFsdWUgIA==
loginGraceLimit: 5

dn: cn=Bob,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: Bob
sn: Bob

dn: cn=staff,o=CORP
objectClass: groupOfNames
cn: staff
member: cn=alice,ou=sales,o=CORP
)";

class CorpTreeTest : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kCorpLdif));
    ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "admin.CORP", "secret"));
    bool ok = false;
    ctx_ = CreateContext(false, false, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(SetContextTree(ctx_, "CORP", false), 0);
    DirClientClearFaults();
  }
  void TearDown() override {
    DirContextFree(ctx_);
    ClientHomeTest::TearDown();
  }
  FixedDateTimeFormat timeStamps_;

  /// Every buffer the code under test allocated was freed again.
  void ExpectBuffersFreed() {
    EXPECT_EQ(DirClientCallCount("DirBufAlloc"), DirClientCallCount("DirBufFree"));
  }

  TDirContext ctx_ = 0;
};
