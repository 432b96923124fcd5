/*
 * Builds and loads the large test tree: BigUnitLdif writes the unit Big with its users and the
 * BigManagers group, and SetUp imports it into tree CORP after the base fixture. SetUp then
 * releases the client library so the whole store sits in corp.tree. Test bodies then run the
 * campaign steps through Run or the built dirclient. DamageSeed picks and reports the seed for
 * their random choices.
 */
#include "tests/e2e/BigUnit.h"

#include <cstdlib>
#include <iostream>
#include <random>

#include "platform/client/DirClient.h"

std::string BigUnitLdif() {
  std::string ldif = "version: 1\n\ndn: ou=Big,o=CORP\nobjectClass: organizationalUnit\nou: Big\n";
  std::string members;
  // Users are u10000 to u11499. Even i gets the title Manager. i % 4 < 2 makes users 0, 1, 4, 5 …
  // members, which is half of them.
  for (int i = 0; i < kBigUsers; ++i) {
    const std::string cn = "u" + std::to_string(10000 + i);
    ldif += "\ndn: cn=" + cn + ",ou=Big,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn +
            "\nsn: User\ntitle: " + (i % 2 == 0 ? "Manager" : "Clerk") + "\n";
    if (i % 4 < 2) members += "member: cn=" + cn + ",ou=Big,o=CORP\n";
  }
  // The group entry comes after every user, so the users its member lines name already exist when
  // it is imported.
  return ldif +
         "\ndn: cn=BigManagers,o=CORP\nobjectClass: groupOfNames\ncn: BigManagers\n"
         "l: q:ldap:///ou=big.o=corp??sub?(title=Manager)\nl: s:0\n" +
         members;
}

void BigUnitTest::SetUp() {
  TarnelcTest::SetUp();
  // If the base setup failed, nothing is imported.
  if (HasFatalFailure()) return;
  ImportTree("CORP", BigUnitLdif());
  ClientCallsTerm(nullptr);  // the library lets go: all of the store in its file
  tree_ = ClientHome() + "/corp.tree";
  bin_ = std::getenv("TARNEL_BIN_DIR");
}

ChildResult BigUnitTest::Dirclient(const std::vector<std::string>& args) {
  return RunChild(bin_ + "/dirclient", args);
}

// Steps 0 to 2 go through Run, step 3 exports, and any step from 4 on checks the store.
ChildResult BigUnitTest::RunCampaignStep(int step, const std::string& groupFile) {
  switch (step) {
    case 0:
      return Run({"BigManagers.CORP", "/v"});
    case 1:
      return Run({"BigManagers.CORP", "/t"});
    case 2:
      return Run({"@" + groupFile, "/v"});
    case 3:
      return Dirclient({"export", "CORP"});
    default:
      return Dirclient({"check", "CORP"});
  }
}

// step must lie in 0 to 4. The names are read by index without a bound.
const char* BigUnitTest::CampaignStepName(int step) {
  static const char* const names[] = {"Sync run", "test run", "group file run", "export", "check"};
  return names[step];
}

unsigned BigUnitTest::DamageSeed(const std::string& what) {
  const char* text = std::getenv("TARNEL_DAMAGE_SEED");
  // The variable is parsed as decimal, and an empty value counts as unset.
  const unsigned seed =
      text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
  std::cout << what << ": TARNEL_DAMAGE_SEED=" << seed << "\n";
  // Recording the seed as a test property keeps it in the XML report, next to the printed line.
  RecordProperty("TARNEL_DAMAGE_SEED", std::to_string(seed));
  return seed;
}
