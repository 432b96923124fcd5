// Whole-program tests of tarnelc: each test gets a fresh client home with the
// small tree CORP (logged in as its supervisor; a fixture may seed another),
// a program folder holding a copy of the tarnelc binary with Tarnel.ini and
// mappings.dat beside it, and a work folder that is the child's current
// folder (group files go there).
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"
#include "tests/support/ClientHome.h"

class TarnelcTest : public ClientHomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Fills the program folder's Tarnel.ini and mappings.dat and the client
  /// home: by default tree CORP below, logged in as admin.CORP.
  virtual void SeedDirectory();

  /// Runs the program folder's tarnelc with args in the work folder.
  ChildResult Run(const std::vector<std::string>& args, ChildOptions options = {});

  /// Writes (or replaces) a file of the program folder / the work folder.
  void WriteProgramFile(const std::string& name, const std::string& content);
  void RemoveProgramFile(const std::string& name);
  std::string WriteWorkFile(const std::string& name, const std::string& content);

  /// The values of attr on object in tree CORP, as the admin API shows them
  /// (object names dotted and typeless), sorted.
  std::vector<std::string> Values(const std::string& object, const std::string& attr);
  /// Every line the admin API shows for object: a snapshot to compare.
  std::vector<std::string> Snapshot(const std::string& object);

  /// The three banner lines every run starts with, followed by lines.
  static std::vector<std::string> WithBanner(const std::vector<std::string>& lines);
  /// The twelve usage lines.
  static std::vector<std::string> Usage();

  const std::string& ProgramDir() const { return programDir_; }
  const std::string& WorkDir() const { return workDir_; }

 private:
  std::string programDir_;
  std::string workDir_;
};

/// The LDIF of tree CORP used by every test (see TarnelcFixture.cpp).
extern const char* const kCorpLdif;
