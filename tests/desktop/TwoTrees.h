// Two trees in one client home: CORP (the picker tree, the workstation
// logged in as admin.CORP) and ACME_TREE, not logged in to, whose admin has
// a password and whose server answers at 10.0.0.1.
#pragma once

#include "platform/client/DirClientAdmin.h"
#include "tests/desktop/DesktopFixture.h"

inline constexpr const char* kAcmeLdif = R"(version: 1

dn: o=ACME
objectClass: organization
o: ACME

dn: cn=admin,o=ACME
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: ou=STAFF,o=ACME
objectClass: organizationalUnit
ou: STAFF

dn: cn=boss,ou=STAFF,o=ACME
objectClass: alias
cn: boss
aliasedObjectName: cn=admin,o=ACME

dn: cn=team,o=ACME
objectClass: alias
cn: team
aliasedObjectName: ou=STAFF,o=ACME
)";

inline constexpr const char* kAcmeTree = "ACME_TREE";
inline constexpr const char* kAcmePassword = "acme-password";

class TwoTreesTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UsePickerTree();
    ImportTree(kAcmeTree, kAcmeLdif);
    dirclient::SetPassword(kAcmeTree, "admin.ACME", kAcmePassword);
    dirclient::RegisterAddress("10.0.0.1", kAcmeTree);
  }
};
