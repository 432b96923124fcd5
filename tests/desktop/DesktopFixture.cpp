/*
 * Builds each desktop test's surroundings on a fresh client home. SetUp makes a program folder
 * holding copies of the demo's Tarnel.ini and mappings.dat and makes it the current folder, where
 * testnoc.log is then written. MakeProgram builds a TarnelProgram over the scripted messages, runs
 * the initialization that loads the icon library, and creates the windows; StartProgram also
 * starts the main window's timer. EndProgram finalizes and drops the program, and TearDown calls
 * it before restoring the old current folder.
 */
#include "tests/desktop/DesktopFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/MainWindow.h"

namespace fs = std::filesystem;

const char* const kPickerLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: ou=SALES,o=CORP
objectClass: organizationalUnit
ou: SALES

dn: ou=EAST,ou=SALES,o=CORP
objectClass: organizationalUnit
ou: EAST

dn: cn=carl,ou=EAST,ou=SALES,o=CORP
objectClass: inetOrgPerson
cn: carl
sn: Carl

dn: ou=EMPTY,o=CORP
objectClass: organizationalUnit
ou: EMPTY

dn: cn=ANNA,ou=SALES,o=CORP
objectClass: inetOrgPerson
cn: ANNA
sn: Anna

dn: cn=bob,ou=SALES,o=CORP
objectClass: inetOrgPerson
cn: bob
sn: Bob

dn: cn=Alpha,ou=SALES,o=CORP
objectClass: groupOfNames
cn: Alpha

dn: cn=posix,ou=SALES,o=CORP
objectClass: inetOrgPerson
objectClass: posixAccount
cn: posix
sn: Posix

dn: cn=mac,ou=SALES,o=CORP
objectClass: inetOrgPerson
objectClass: posixAccount
objectClass: apple-user
cn: mac
sn: Mac
)";

// Binary mode keeps the bytes as stored. When the file cannot be opened, nothing is streamed and
// the result is "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void DesktopTest::SetUp() {
  ClientHomeTest::SetUp();
  programDir_ = ClientHome() + "/program/";
  fs::create_directories(programDir_);
  // copy_file without options fails when the target already exists, so this needs a new program
  // folder for each test.
  for (const char* f : {"Tarnel.ini", "mappings.dat"}) {
    fs::copy_file(std::string(TARNEL_SOURCE_DIR "/demo/") + f, programDir_ + f);
  }
  oldCwd_ = fs::current_path().string();
  // The old folder is saved first so that TearDown can return to it.
  fs::current_path(programDir_);
}

void DesktopTest::TearDown() {
  EndProgram();
  // The error_code overload keeps a failed change of folder from throwing out of TearDown.
  std::error_code ignored;
  fs::current_path(oldCwd_, ignored);
  ClientHomeTest::TearDown();
}

void DesktopTest::UseDemoTree() {
  ImportTree("CORP", ReadFile(TARNEL_SOURCE_DIR "/demo/corp.ldif"));
  LoginAs("CORP", "admin.CORP", "test-password");
}

void DesktopTest::UsePickerTree() {
  ImportTree("CORP", kPickerLdif);
  LoginAs("CORP", "admin.CORP", "test-password");
}

bool DesktopTest::MakeProgram(const std::string& iconDir) {
  program = std::make_unique<TarnelProgram>(messages);
  program->state.ProgramDir = programDir_;
  if (!Tarnel1Initialization(*program, iconDir)) return false;
  // Reached only after a successful initialization; on false the program exists but has no
  // windows.
  program->CreateWindows();
  return true;
}

void DesktopTest::StartProgram() {
  // ASSERT in a void helper returns from it, so the timer is never started on a failed build.
  ASSERT_TRUE(MakeProgram()) << messages.Dump();
  program->Form1->startTimer();
}

void DesktopTest::EndProgram() {
  // Returns at once when there is no program, so TearDown after an explicit EndProgram does
  // nothing more.
  if (!program) return;
  // As at the program's end: the icon library first, then the windows.
  Tarnel1Finalization(*program);
  program.reset();
}

std::string DesktopTest::TestLog() const { return ReadFile(programDir_ + "testnoc.log"); }
