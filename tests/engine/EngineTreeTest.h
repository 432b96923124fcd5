// Base of the engine fixtures that work on a tree: a fresh client home per
// test and an engine state whose context is logged in to the tree.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "directory/NWBase.h"
#include "engine/EngineState.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientTest.h"
#include "tests/support/ClientHome.h"

class EngineTreeTest : public ClientHomeTest {
 protected:
  void TearDown() override {
    if (state_.DSContext != 0) DirContextFree(state_.DSContext);
    ClientHomeTest::TearDown();
  }
  /// Logs the workstation in to tree as user and gives state_ a typeless
  /// context on it; the call counts of the library start from here.
  void LogInAs(const std::string& tree, const std::string& user) {
    ASSERT_NO_FATAL_FAILURE(LoginAs(tree, user, "secret"));
    bool ok = false;
    state_.DSContext = CreateContext(false, false, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(SetContextTree(state_.DSContext, tree, false), 0);
    state_.TreeName = tree;
    DirClientClearFaults();
  }

  EngineState state_;
};
