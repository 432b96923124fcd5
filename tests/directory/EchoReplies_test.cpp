// Replies that name one object, or one tree, twice. Our directory never
// does that, so this test program is linked with three library calls
// wrapped (-Wl,--wrap, see CMakeLists.txt). While echoing, every search batch
// gets one more object at its end, the first name of the whole search again
// in capitals, and the tree scan gives every tree name twice, the second time
// in small letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "directory/ClientGuards.h"
#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

struct Echo {
  bool on = false;
  std::string first;      // the first name handed out while echoing
  uint32_t realLeft = 0;  // real objects of the batch not read yet
  bool pending = false;   // the batch's echo (or the tree's) is still to come
  int echoed = 0;
  std::string tree;  // the tree name just scanned
} echo;

std::string Cased(std::string text, int (*change)(int)) {
  for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The wrapped calls, by their linker names.
NWResult RealReplyObjectCount(TDirContext, PDirBuf,
                              uint32_t*) __asm__("__real__Z19DirReplyObjectCountjP9DirBufferPj");
NWResult RealReplyNextObject(TDirContext, PDirBuf, char*, size_t, uint32_t*, TDirEntryInfo*) __asm__(
    "__real__Z18DirReplyNextObjectjP9DirBufferPcmPjP13TDirEntryInfo");
NWResult RealScanTreeNames(TDirContext, TConnHandle, uint32_t, TIterHandle*, char*,
                           uint32_t) __asm__("__real__Z16DirScanTreeNamesjjjPiPcj");
NWResult WrapReplyObjectCount(TDirContext, PDirBuf,
                              uint32_t*) __asm__("__wrap__Z19DirReplyObjectCountjP9DirBufferPj");
NWResult WrapReplyNextObject(TDirContext, PDirBuf, char*, size_t, uint32_t*, TDirEntryInfo*) __asm__(
    "__wrap__Z18DirReplyNextObjectjP9DirBufferPcmPjP13TDirEntryInfo");
NWResult WrapScanTreeNames(TDirContext, TConnHandle, uint32_t, TIterHandle*, char*,
                           uint32_t) __asm__("__wrap__Z16DirScanTreeNamesjjjPiPcj");

NWResult WrapScanTreeNames(TDirContext ctx, TConnHandle conn, uint32_t scope, TIterHandle* iter, char* name,
                           uint32_t len) {
  if (echo.on && echo.pending) {
    echo.pending = false;
    const std::string lower = Cased(echo.tree, std::tolower);
    if (lower.size() >= len) return DERR_BUFFER_TOO_SMALL;
    std::memcpy(name, lower.c_str(), lower.size() + 1);
    ++echo.echoed;
    return 0;
  }
  const NWResult rc = RealScanTreeNames(ctx, conn, scope, iter, name, len);
  if (rc == 0 && echo.on) {
    echo.tree = name;
    echo.pending = true;
  }
  return rc;
}

NWResult WrapReplyObjectCount(TDirContext ctx, PDirBuf reply, uint32_t* count) {
  const NWResult rc = RealReplyObjectCount(ctx, reply, count);
  if (rc != 0 || !echo.on) return rc;
  echo.realLeft = *count;
  echo.pending = true;
  ++*count;
  return rc;
}

NWResult WrapReplyNextObject(TDirContext ctx, PDirBuf reply, char* name, size_t nameSize, uint32_t* attrCount,
                             TDirEntryInfo* info) {
  if (echo.on && echo.pending && echo.realLeft == 0) {
    echo.pending = false;
    const std::string upper = Cased(echo.first, std::toupper);
    if (upper.size() >= nameSize) return DERR_BUFFER_TOO_SMALL;
    std::memcpy(name, upper.c_str(), upper.size() + 1);
    if (attrCount != nullptr) *attrCount = 0;
    if (info != nullptr) *info = TDirEntryInfo{};
    ++echo.echoed;
    return 0;
  }
  const NWResult rc = RealReplyNextObject(ctx, reply, name, nameSize, attrCount, info);
  if (rc == 0 && echo.on) {
    if (echo.first.empty()) echo.first = name;
    if (echo.realLeft > 0) --echo.realLeft;
  }
  return rc;
}

namespace {

class EchoRepliesTest : public CorpTreeTest {
 protected:
  void SetUp() override {
    CorpTreeTest::SetUp();
    std::string ldif = "version: 1\n\ndn: ou=many,o=CORP\nobjectClass: organizationalUnit\nou: many\n\n";
    for (int i = 0; i < 400; ++i) {
      char cn[16];
      std::snprintf(cn, sizeof cn, "u%03d", i);
      ldif += std::string("dn: cn=") + cn + ",ou=many,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn +
              "\nsn: S\n\n";
    }
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", ldif));
    DirClientClearFaults();
    echo = Echo{};
    echo.on = true;
  }
  void TearDown() override {
    echo = Echo{};
    CorpTreeTest::TearDown();
  }
  StringList SearchUsers() {
    DirFilterGuard filter;
    EXPECT_EQ(DirFilterAddToken(filter.Get(), ftBaseClass, nullptr, 0), 0);
    EXPECT_EQ(DirFilterAddToken(filter.Get(), ftAttrName, "User", SYN_CI_STRING), 0);
    EXPECT_EQ(DirFilterAddToken(filter.Get(), ftEnd, nullptr, 0), 0);
    return SearchObjects(ctx_, "many.CORP", filter.Release(), scopeSubtree);
  }
};

TEST_F(EchoRepliesTest, NameGivenAgainInOtherCaseIsListedOnceInEveryBatch) {
  const StringList found = SearchUsers();
  ASSERT_GT(DirClientCallCount("DirSearch"), 1) << "one batch held every object";
  EXPECT_EQ(echo.echoed, DirClientCallCount("DirSearch"));  // one echo per batch, the first within its batch
  ASSERT_EQ(found.Count(), 800u);
  std::vector<std::string> names;
  for (size_t i = 0; i < found.Count(); i += 2) {
    EXPECT_EQ(found[i], "Object Name");
    names.push_back(found[i + 1]);
  }
  EXPECT_EQ(names.front(), echo.first);  // kept as first found, not as echoed
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  ExpectBuffersFreed();
}

TEST_F(EchoRepliesTest, FailingSecondBatchKeepsTheFirstBatchOnce) {
  DirClientInjectFault("DirSearch", 2, DERR_INVALID_ITERATION);
  const StringList found = SearchUsers();
  EXPECT_EQ(echo.echoed, 1);
  // The pairs of the first batch's real objects, the echo dropped.
  const auto realObjects = static_cast<size_t>(DirClientCallCount("DirReplyNextObject"));
  EXPECT_GT(realObjects, 0u);
  EXPECT_LT(realObjects, 400u);
  EXPECT_EQ(found.Count(), 2 * realObjects);
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

TEST_F(EchoRepliesTest, TreeNameScannedTwiceIsListedOnce) {
  ASSERT_NO_FATAL_FAILURE(
      ImportTree("ACME", "version: 1\n\ndn: o=ACME\nobjectClass: organization\no: ACME\n"));
  const StringList trees = ListTrees(ctx_);
  EXPECT_EQ(echo.echoed, 2);
  EXPECT_EQ(trees.Texts(), (std::vector<std::string>{"ACME", "CORP"}));
  EXPECT_EQ(DirClientCallCount("ConnClose"), 1);
}

}  // namespace
