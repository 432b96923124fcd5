/*
 * Gives each test a private client home in a new temporary folder and removes it again afterwards.
 * SetUp must run before ImportTree or LoginAs, which call the client library's admin functions and
 * turn an AdminError into a failure of the test.
 */
#include "tests/support/ClientHome.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirClientTest.h"

namespace fs = std::filesystem;

void ClientHomeTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "tarnel-home-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern holds the folder's real name only when it
  // succeeds.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a temporary client home";
  home_ = pattern;
  // The last argument overwrites any DIRCLIENT_HOME already set, so programs the tests start
  // inherit this home.
  setenv("DIRCLIENT_HOME", home_.c_str(), 1);
  dirclient::InitHome(home_);
  dirclient::SetHashIterations(1);
  ASSERT_EQ(ClientCallsInit(nullptr, nullptr), 0);
}

void ClientHomeTest::TearDown() {
  // Injected faults are cleared first, so none of them reaches the next test.
  DirClientClearFaults();
  ClientExtTerm(nullptr);
  ClientCallsTerm(nullptr);
  std::error_code ignored;
  // home_ stays empty when mkdtemp failed, and then nothing is removed.
  if (!home_.empty()) fs::remove_all(home_, ignored);
  unsetenv("DIRCLIENT_HOME");
}

void ClientHomeTest::ImportTree(const std::string& tree, const std::string& ldif) {
  std::istringstream in(ldif);
  try {
    dirclient::ImportLdif(tree, in);
  } catch (const dirclient::AdminError& e) {
    FAIL() << "import of " << tree << " failed: " << e.what();
  }
}

void ClientHomeTest::LoginAs(const std::string& tree, const std::string& user, const std::string& password) {
  try {
    dirclient::SetPassword(tree, user, password);
    dirclient::Login(tree, user, password);
  } catch (const dirclient::AdminError& e) {
    FAIL() << "login to " << tree << " as " << user << " failed: " << e.what();
  }
}
