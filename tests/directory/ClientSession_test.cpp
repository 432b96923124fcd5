/*
 * Exercises ClientSession, which starts the directory client in three steps (ClientCallsInit,
 * ClientExtInit, DirContextCreate) and ends it in the reverse three. The tests read the test
 * client's call counts, last-call order and injected faults to check that a started session is
 * ended exactly once, whether by End, by its destructor or by an exception, and that a refused end
 * step does not stop the next. Further cases map each failing start step, and each refused
 * ClientCallsInit code, to a SessionStart result and to the end steps each ClientShutDown rule
 * then runs. Each fixture first terminates both client libraries, so the session must start them
 * itself.
 */
#include "directory/ClientSession.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/NWBase.h"
#include "platform/client/DirClientTest.h"
#include "tests/support/ClientHome.h"

// Beside the enum, where the test names find it.
void PrintTo(ClientShutDown rule, std::ostream* os) {
  *os << (rule == ClientShutDown::kAlways ? "Always" : "OnceContextMade");
}

namespace {

// DirContextSetKey is not among these counted steps, though one case below makes it fail.
const std::vector<std::string> kStartSteps = {"ClientCallsInit", "ClientExtInit", "DirContextCreate"};
const std::vector<std::string> kEndSteps = {"DirContextFree", "ClientExtTerm", "ClientCallsTerm"};

/// A fresh client home whose libraries the session starts itself.
class ClientSessionTest : public ClientHomeTest {
 protected:
  // Both libraries are terminated and the faults cleared, so no earlier test's state or fault
  // reaches the session.
  void SetUp() override {
    ClientHomeTest::SetUp();
    ClientExtTerm(nullptr);
    ClientCallsTerm(nullptr);
    DirClientClearFaults();
  }
  void TearDown() override {
    ContextCreated = false;  // whatever a failed expectation left behind
    ClientHomeTest::TearDown();
  }
  /// How often each of steps was called, in the order given.
  static std::vector<int> Calls(const std::vector<std::string>& steps) {
    std::vector<int> calls;
    for (const std::string& op : steps) calls.push_back(DirClientCallCount(op));
    return calls;
  }
  /// Each of steps was called after the one before it.
  static void ExpectInOrder(const std::vector<std::string>& steps) {
    for (size_t i = 1; i < steps.size(); ++i)
      EXPECT_LT(DirClientLastCall(steps[i - 1]), DirClientLastCall(steps[i]))
          << steps[i - 1] << " " << steps[i];
  }
};

class BothRules : public ClientSessionTest, public ::testing::WithParamInterface<ClientShutDown> {};

// Start calls each start step once, in order, and no end step; End calls each end step once, in
// order; a second End and the destructor add nothing.
TEST_P(BothRules, AStartedSessionEndsInTheReverseOfItsSteps) {
  {
    ClientSession session(GetParam());
    ASSERT_EQ(session.Start(), SessionStart::kStarted);
    EXPECT_TRUE(ContextCreated);
    uint32_t flags = 0;
    EXPECT_EQ(DirContextGetKey(session.Context(), ckFlags, &flags), 0);  // the context is usable
    EXPECT_EQ(Calls(kStartSteps), (std::vector<int>{1, 1, 1}));
    ExpectInOrder(kStartSteps);
    EXPECT_EQ(Calls(kEndSteps), (std::vector<int>{0, 0, 0}));

    session.End();
    EXPECT_FALSE(ContextCreated);
    EXPECT_EQ(Calls(kEndSteps), (std::vector<int>{1, 1, 1}));
    ExpectInOrder(kEndSteps);
    session.End();
  }
  EXPECT_EQ(Calls(kEndSteps),
            (std::vector<int>{1, 1, 1}));  // neither a second End nor the destructor repeats it
}

// Leaving the scope by exception runs the destructor, which ends the started session.
TEST_P(BothRules, AnExceptionThroughTheSessionEndsIt) {
  try {
    ClientSession session(GetParam());
    ASSERT_EQ(session.Start(), SessionStart::kStarted);
    throw std::runtime_error("the run failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(ContextCreated);
  EXPECT_EQ(Calls(kEndSteps), (std::vector<int>{1, 1, 1}));
  ExpectInOrder(kEndSteps);
}

// The first calls to DirContextFree and ClientExtTerm are made to fail, yet ClientCallsTerm still
// runs once and the context is gone.
TEST_P(BothRules, ARefusedShutDownStepDoesNotStopTheNext) {
  {
    ClientSession session(GetParam());
    ASSERT_EQ(session.Start(), SessionStart::kStarted);
    DirClientInjectFault("DirContextFree", 1, DERR_INVALID_CONTEXT);
    DirClientInjectFault("ClientExtTerm", 1, DERR_CLIENT_NOT_INIT);
  }
  EXPECT_FALSE(ContextCreated);
  EXPECT_EQ(Calls(kEndSteps), (std::vector<int>{1, 1, 1}));
}

// A failing ClientExtInit is ignored: Start still reports kStarted and a context is made.
TEST_P(BothRules, AFailedExtensionStartIsNotLookedAt) {
  DirClientInjectFault("ClientExtInit", 1, DERR_CLIENT_NOT_INIT);
  ClientSession session(GetParam());
  EXPECT_EQ(session.Start(), SessionStart::kStarted);
  EXPECT_TRUE(ContextCreated);
}

INSTANTIATE_TEST_SUITE_P(Rules, BothRules,
                         ::testing::Values(ClientShutDown::kAlways, ClientShutDown::kOnceContextMade),
                         [](const auto& info) {
                           return info.param == ClientShutDown::kAlways ? "Always" : "OnceContextMade";
                         });

// One failing start: the rule, the step whose first call fails, and the expected result and call
// counts.
struct FailedStart {
  const char* name;
  ClientShutDown rule;
  const char* failing;  // its first call fails; nullptr: the session is never started
  SessionStart result;
  std::vector<int> startCalls;  // of kStartSteps
  std::vector<int> endCalls;    // of kEndSteps
};

void PrintTo(const FailedStart& c, std::ostream* os) { *os << c.name; }

class FailedStarts : public ClientSessionTest, public ::testing::WithParamInterface<FailedStart> {};

// The fault is injected before Start; after a failed start the context is 0 and ClientResult
// carries the injected code only for kNoClient, otherwise 0.
TEST_P(FailedStarts, StopAtTheStepAndEndByTheRule) {
  const FailedStart& c = GetParam();
  {
    ClientSession session(c.rule);
    if (c.failing) {
      DirClientInjectFault(c.failing, 1, DERR_CLIENT_NOT_INIT);
      EXPECT_EQ(session.Start(), c.result);
      EXPECT_EQ(session.Context(), 0u);
      EXPECT_EQ(session.ClientResult(), c.result == SessionStart::kNoClient ? DERR_CLIENT_NOT_INIT : 0);
    }
    EXPECT_FALSE(ContextCreated);
    EXPECT_EQ(Calls(kStartSteps), c.startCalls);
  }
  EXPECT_EQ(Calls(kEndSteps), c.endCalls);
  // When ClientCallsTerm runs, ClientExtTerm must have run before it.
  if (c.endCalls[2] == 1) {
    EXPECT_LT(DirClientLastCall("ClientExtTerm"), DirClientLastCall("ClientCallsTerm"));
  }
}

using enum ClientShutDown;
// Under kAlways, ClientExtTerm and ClientCallsTerm run even when ClientCallsInit failed or Start
// was never called, but DirContextFree never runs since no context counts as made; under
// kOnceContextMade none of the end steps run. Example: AlwaysNoClient has start counts {1, 0, 0}
// and end counts {0, 1, 1}.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStarts,
    ::testing::Values(
        FailedStart{
            "AlwaysNoClient", kAlways, "ClientCallsInit", SessionStart::kNoClient, {1, 0, 0}, {0, 1, 1}},
        FailedStart{
            "AlwaysNoContext", kAlways, "DirContextCreate", SessionStart::kNoContext, {1, 1, 1}, {0, 1, 1}},
        // A context made but not set up counts as none: it is not freed on its own.
        FailedStart{"AlwaysContextNotSetUp",
                    kAlways,
                    "DirContextSetKey",
                    SessionStart::kNoContext,
                    {1, 1, 1},
                    {0, 1, 1}},
        FailedStart{"AlwaysNeverStarted", kAlways, nullptr, SessionStart::kStarted, {0, 0, 0}, {0, 1, 1}},
        FailedStart{"OnceContextMadeNoClient",
                    kOnceContextMade,
                    "ClientCallsInit",
                    SessionStart::kNoClient,
                    {1, 0, 0},
                    {0, 0, 0}},
        FailedStart{"OnceContextMadeNoContext",
                    kOnceContextMade,
                    "DirContextCreate",
                    SessionStart::kNoContext,
                    {1, 1, 1},
                    {0, 0, 0}},
        FailedStart{"OnceContextMadeNeverStarted",
                    kOnceContextMade,
                    nullptr,
                    SessionStart::kStarted,
                    {0, 0, 0},
                    {0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// A refused ClientCallsInit is a missing client unless the code is the store's
// own failure: a client home that is there but whose store cannot be used.
struct RefusedInit {
  const char* name;
  int32_t code;
  SessionStart result;
};

class RefusedInits : public ClientSessionTest, public ::testing::WithParamInterface<RefusedInit> {};

// The injected code is handed back unchanged by ClientResult, and no step after ClientCallsInit is
// called.
TEST_P(RefusedInits, AreAMissingClientUnlessTheStoreFailed) {
  const RefusedInit& c = GetParam();
  DirClientInjectFault("ClientCallsInit", 1, c.code);
  ClientSession session(ClientShutDown::kOnceContextMade);
  EXPECT_EQ(session.Start(), c.result);
  EXPECT_EQ(session.ClientResult(), c.code);
  EXPECT_EQ(Calls(kStartSteps), (std::vector<int>{1, 0, 0}));
}

// NOT_INIT and NO_SUCH_TREE count as a missing client; BUSY, FAILED and DAMAGED count as a store
// that failed.
INSTANTIATE_TEST_SUITE_P(
    Codes, RefusedInits,
    ::testing::Values(RefusedInit{"NotInit", DERR_CLIENT_NOT_INIT, SessionStart::kNoClient},
                      RefusedInit{"NoSuchTree", DERR_NO_SUCH_TREE, SessionStart::kNoClient},
                      RefusedInit{"Busy", DERR_STORE_BUSY, SessionStart::kStoreFailed},
                      RefusedInit{"Failed", DERR_STORE_FAILED, SessionStart::kStoreFailed},
                      RefusedInit{"Damaged", DERR_STORE_DAMAGED, SessionStart::kStoreFailed}),
    [](const auto& info) { return info.param.name; });

}  // namespace
