// tarnelc killed at random moments of a group update on a tree of a few
// thousand users. After every kill, and again after the run that follows it,
// the store is whole and every user is on all three sides of the group
// ("Member", its "Group Membership", its "Security Equals") or on none; the
// run after that finds everything in step and changes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/DirClientAdmin.h"
#include "tests/e2e/TarnelcFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kUsers = 1000;  // the sanitizers make every run several times slower
#else
constexpr int kUsers = 3000;
#endif
constexpr int kKills = 20;        // kills at least, and more up to three times as many
constexpr int kMidway = kKills / 4;  // until this many came in the middle of a run's changes
constexpr int kMembers = kUsers / 2;   // the group's size after a run
constexpr int kShift = kUsers / 15;    // users a run removes, and users it adds
const std::string kGroupDn = "cn=Halves,o=CORP";

// The seed of the kill moments: TARNEL_CRASH_SEED when set (to repeat a
// failed run's draws; the moments still follow how fast this machine runs),
// else a fresh one. Printed either way.
std::optional<unsigned> CrashSeed() {
  const char* text = std::getenv("TARNEL_CRASH_SEED");
  if (!text || !*text) return std::random_device{}();
  const std::string_view digits(text);
  unsigned seed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return seed;
}

// Users u0000... in ou=Crowd. Query A finds the first kMembers of them,
// query B as many from kShift on; the runs switch the group between the two,
// so every run removes kShift members and adds kShift, and finds the rest of
// the group in step.
std::string CrowdLdif() {
  std::ostringstream l;
  l << "version: 1\n\ndn: ou=Crowd,o=CORP\nobjectClass: organizationalUnit\nou: Crowd\n\n";
  for (int i = 0; i < kUsers; ++i) {
    char cn[16];
    std::snprintf(cn, sizeof cn, "u%04d", i);
    l << "dn: cn=" << cn << ",ou=Crowd,o=CORP\nobjectClass: inetOrgPerson\ncn: " << cn << "\nsn: " << cn
      << "\n";
    if (i < kMembers) l << "title: A\n";
    if (i >= kShift && i < kShift + kMembers) l << "title: B\n";
    l << "\n";
  }
  l << "dn: " << kGroupDn << "\nobjectClass: groupOfNames\ncn: Halves\n\n";
  return l.str();
}

std::string Query(bool b) { return std::string("/f=ldap:///ou=crowd.o=corp??sub?(title=") + (b ? "B" : "A") + ")"; }

// The three sides of the group as an export shows them.
struct Sides {
  std::set<std::string> member, groupMembership, securityEquals;
};

Sides ReadSides(const std::string& ldif) {
  Sides s;
  std::istringstream in(ldif);
  std::string line, dn;
  while (std::getline(in, line)) {
    if (line.rfind("dn: ", 0) == 0) dn = line.substr(4);
    if (dn == kGroupDn && line.rfind("member: ", 0) == 0) s.member.insert(line.substr(8));
    if (line == "groupMembership: " + kGroupDn) s.groupMembership.insert(dn);
    if (line == "securityEquals: " + kGroupDn) s.securityEquals.insert(dn);
  }
  return s;
}

// The users query B (or A) finds.
std::set<std::string> Found(bool b) {
  std::set<std::string> out;
  for (int i = b ? kShift : 0; i < (b ? kShift : 0) + kMembers; ++i) {
    char dn[64];
    std::snprintf(dn, sizeof dn, "cn=u%04d,ou=Crowd,o=CORP", i);
    out.insert(dn);
  }
  return out;
}

class TarnelcCrashTest : public TarnelcTest {
 protected:
  void SeedDirectory() override {
    TarnelcTest::SeedDirectory();
    ImportTree("CORP", CrowdLdif());
  }

  std::string Export() {
    std::ostringstream out;
    dirclient::ExportLdif("CORP", out);
    return out.str();
  }

  std::string IntegrityCheck() {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2((ClientHome() + "/corp.tree").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
      sqlite3_finalize(st);
    }
    if (result.empty()) result = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return result;
  }

  // The tree is whole and the three sides agree; returns the members.
  std::set<std::string> ExpectWholeAndAgreeing(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(IntegrityCheck(), "ok");
    const Sides s = ReadSides(Export());
    std::set<std::string> all = s.member;
    all.insert(s.groupMembership.begin(), s.groupMembership.end());
    all.insert(s.securityEquals.begin(), s.securityEquals.end());
    std::vector<std::string> half, rightsWithoutMembership;
    for (const std::string& user : all) {
      const bool inMember = s.member.count(user), inGroups = s.groupMembership.count(user),
                 equal = s.securityEquals.count(user);
      if (!(inMember && inGroups && equal)) half.push_back(user);
      if (equal && !(inMember && inGroups)) rightsWithoutMembership.push_back(user);
    }
    EXPECT_TRUE(rightsWithoutMembership.empty())
        << rightsWithoutMembership.size() << " keep the group's equivalence, the first " << rightsWithoutMembership[0];
    EXPECT_TRUE(half.empty()) << half.size() << " users are on one or two sides, the first " << half[0];
    return s.member;
  }

  ChildResult Update(bool b, std::optional<Micros> killAfter = std::nullopt) {
    ChildOptions options;
    options.killAfter = killAfter;
    return Run({"Halves.CORP", Query(b), "/v"}, options);
  }

  static Micros Timed(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration_cast<Micros>(Clock::now() - start);
  }
};

TEST_F(TarnelcCrashTest, AKilledUpdateLeavesNoHalfMemberAndTheNextRunCompletesIt) {
  // How long a run takes before its first change, and with all its changes.
  Micros before{}, whole{};
  ASSERT_EQ(Update(false).exitCode, 0);
  before = Timed([&] { EXPECT_EQ(Run({"Halves.CORP", Query(true), "/t"}).exitCode, 0); });
  whole = Timed([&] { EXPECT_EQ(Update(true).exitCode, 0); });
  ASSERT_EQ(ExpectWholeAndAgreeing("after the first runs"), Found(true));

  const std::optional<unsigned> seed = CrashSeed();
  ASSERT_TRUE(seed) << "TARNEL_CRASH_SEED is not a number: " << std::getenv("TARNEL_CRASH_SEED");
  std::printf("random seed %u (TARNEL_CRASH_SEED=%u repeats its kills)\n", *seed, *seed);
  std::fflush(stdout);
  SCOPED_TRACE("random seed " + std::to_string(*seed));
  std::mt19937 random(*seed);
  // Kills come between these two moments, which follow what the kills hit:
  // the machine's load may change while the test runs.
  int64_t earliest = before.count() * 9 / 10, latest = whole.count();
  bool b = true;  // the query of the last run
  int killedMidway = 0;
  // The changes are a short part of a run, and a busy machine moves them by
  // more than their length from one run to the next: some kills miss them.
  for (int kill = 0; kill < kKills || (killedMidway < kMidway && kill < 3 * kKills); ++kill) {
    b = !b;
    const Micros at(std::uniform_int_distribution<int64_t>(earliest, std::max(earliest, latest))(random));
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(at.count()) + " us");
    const ChildResult killed = Update(b, at);
    const std::set<std::string> left = ExpectWholeAndAgreeing("right after the kill");
    // The bounds move past each other when one run is much slower or faster
    // than the next: the other bound then follows, so kills never stay
    // stuck at a moment that misses every run's changes.
    if (!killed.killed) {
      latest = at.count() * 9 / 10;  // the run was over: kill sooner
      earliest = std::min(earliest, latest);
    } else if (left == Found(!b)) {
      earliest = at.count();  // no change made yet: kill later
      latest = std::max(latest, earliest * 11 / 10);
    } else if (left == Found(b)) {
      latest = at.count();  // every change made, the run ending: kill sooner
      earliest = std::min(earliest, latest * 9 / 10);
    } else {
      ++killedMidway;
    }

    const ChildResult next = Update(b);
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.err.empty());
    EXPECT_EQ(ExpectWholeAndAgreeing("after the next run"), Found(b));

    const std::string settled = Export();
    const ChildResult again = Update(b);
    EXPECT_EQ(again.exitCode, 0);
    ASSERT_EQ(again.out.size(), 3u + kMembers);
    for (size_t i = 3; i < again.out.size(); ++i) EXPECT_EQ(again.out[i].rfind("   Ok   ", 0), 0u) << again.out[i];
    EXPECT_EQ(Export(), settled);
    if (HasFailure()) return;
  }
  // The kills are meant to hit runs in the middle of their changes.
  EXPECT_GE(killedMidway, kMidway);
}

}  // namespace
