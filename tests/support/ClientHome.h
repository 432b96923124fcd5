// Test fixture: every test gets a fresh, empty client home of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

/// SetUp makes a temporary folder, points DIRCLIENT_HOME at it, makes it a
/// client home with a fast password hash and starts the client library;
/// TearDown stops the library, clears injected faults and removes the folder.
/// Derive from it (TEST_F) or from a fixture of your own that derives from it.
class ClientHomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Loads ldif into tree (creating it); fails the test on an import error.
  void ImportTree(const std::string& tree, const std::string& ldif);
  /// Sets the user's password and logs the workstation in to tree as user.
  void LoginAs(const std::string& tree, const std::string& user, const std::string& password);
  /// The temporary home folder (no final separator).
  const std::string& ClientHome() const { return home_; }

 private:
  std::string home_;
};
