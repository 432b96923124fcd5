/*
 * Finds the server export fixture through TARNEL_SOURCE_DIR and reads it whole. kExportedLogins
 * lists one user for each password hash scheme in the file, for login tests.
 */
#include "tests/support/ServerExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

const ExportedLogin kExportedLogins[7] = {
    {"admin.example.com", "{SSHA}", "admin-secret"},
    {"alice.People.example.com", "{SSHA}", "alice-pass"},
    {"bob.People.example.com", "{SSHA256}", "bob-pass"},
    {"carol.People.example.com", "{SSHA512}", "carol-pass"},
    {"dave.People.example.com", "{PBKDF2-SHA256}", "dave-pass"},
    {"erin.People.example.com", "{PBKDF2-SHA512}", "erin-pass"},
    {"frank.People.example.com", "{PBKDF2_SHA256}", "frank-pass"},
};

std::string ServerExportPath() {
  const char* source = std::getenv("TARNEL_SOURCE_DIR");
  // Without the variable the path is relative to the working folder, so the tests then find the
  // fixture only when run from the top of the source tree.
  return std::string(source ? source : ".") + "/tests/support/server-export.ldif";
}

std::string ServerExportLdif() {
  std::ifstream in(ServerExportPath(), std::ios::binary);
  // EXPECT rather than ASSERT, so the function still returns, with empty text, after marking the
  // failure.
  EXPECT_TRUE(in) << ServerExportPath() << " not found (TARNEL_SOURCE_DIR names the source tree)";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
