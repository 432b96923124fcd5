// A tree for the client library's own tests, reached through the raw
// operations: an organization with two units, many users (so results span
// several replies), a group of all sales users, an alias and a volume.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirClientTest.h"
#include "tests/support/ClientHome.h"

constexpr int kSalesUsers = 120;

inline std::string ClientTreeLdif() {
  std::string l = "version: 1\n\n";
  l += "dn: o=CORP\nobjectClass: organization\no: CORP\n\n";
  l += "dn: ou=sales,o=CORP\nobjectClass: organizationalUnit\nou: sales\n\n";
  l += "dn: ou=eng,o=CORP\nobjectClass: organizationalUnit\nou: eng\n\n";
  l += "dn: ou=lab,ou=eng,o=CORP\nobjectClass: organizationalUnit\nou: lab\n\n";
  l += "dn: cn=admin,o=CORP\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n";
  l += "dn: cn=guest,o=CORP\nobjectClass: inetOrgPerson\ncn: guest\nsn: Guest\n\n";
  l += "dn: cn=VOL1,o=CORP\nobjectClass: volume\ncn: VOL1\n\n";
  for (int i = 0; i < kSalesUsers; ++i) {
    std::string cn = "user" + std::to_string(i);
    l += "dn: cn=" + cn + ",ou=sales,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: Sales" +
         std::to_string(i) + "\ntitle: " + (i % 10 == 0 ? "Manager" : "Clerk") + "\nloginGraceLimit: " +
         std::to_string(i) + "\n\n";
  }
  l += "dn: cn=Ann,ou=eng,o=CORP\nobjectClass: inetOrgPerson\ncn: Ann\nsn: Engineer\ntitle: manager\n"
       "loginDisabled: TRUE\n\n";
  l += "dn: cn=Tom,ou=lab,ou=eng,o=CORP\nobjectClass: inetOrgPerson\ncn: Tom\nsn: Labrat\ntitle: Tester\n"
       "seeAlso: cn=Ann,ou=eng,o=CORP\n\n";
  l += "dn: cn=annie,o=CORP\nobjectClass: alias\ncn: annie\naliasedObjectName: cn=Ann,ou=eng,o=CORP\n\n";
  l += "dn: cn=sales-all,o=CORP\nobjectClass: groupOfNames\ncn: sales-all\n";
  for (int i = 0; i < kSalesUsers; ++i) l += "member: cn=user" + std::to_string(i) + ",ou=sales,o=CORP\n";
  return l;
}

class ClientTreeTest : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", ClientTreeLdif()));
    ASSERT_NO_FATAL_FAILURE(ShapeStore());
    ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "admin.CORP", "secret"));
    ctx_ = NewContext(cfTypelessNames);
  }
  /// Changes the imported tree's store before the library opens it.
  virtual void ShapeStore() {}
  void TearDown() override {
    DirContextFree(ctx_);
    ClientHomeTest::TearDown();
  }

  /// A context of tree CORP with the given flags and the root as name context.
  TDirContext NewContext(uint32_t flags) {
    TDirContext ctx = 0;
    EXPECT_EQ(DirContextCreate(&ctx), 0);
    EXPECT_EQ(DirContextSetKey(ctx, ckFlags, &flags), 0);
    EXPECT_EQ(DirContextSetKey(ctx, ckTreeName, "CORP"), 0);
    return ctx;
  }

  TDirContext ctx_ = 0;
};

/// A reply or request buffer freed at scope end.
class Buf {
 public:
  explicit Buf(size_t size = 4096) { EXPECT_EQ(DirBufAlloc(size, &buf_), 0); }
  ~Buf() { DirBufFree(buf_); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  PDirBuf Get() const { return buf_; }

 private:
  PDirBuf buf_ = nullptr;
};
