// The client library through its raw operations: batches over one iteration,
// searches, names, result codes, logins, rights and injected failures.
#include <algorithm>
#include <deque>
#include <set>
#include <sstream>

#include "platform/client/Sql.h"
#include "platform/client/Store.h"
#include "tests/client/ClientTree.h"
#include "tests/support/StoreFormats.h"

namespace {

using Names = std::vector<std::string>;

// ---- readers over whole iterations -------------------------------------------

struct Collected {
  // Names or values in the order the batches delivered them, earlier batches first.
  Names items;
  // Counts every call made, the failing one included, so a value above 1 shows the result spanned
  // several replies.
  int calls = 0;
  // Result of the last call; when nonzero the loop stopped at that call and items hold only the
  // batches before it.
  int32_t rc = 0;
};

// The reply's objects' names, batch by batch, until the iteration ends.
template <class Call>
Collected CollectObjects(TDirContext ctx, size_t bufSize, Call call) {
  // One reply buffer is reused for every call, so each batch's objects are read out before the
  // next call overwrites it.
  Collected out;
  Buf reply(bufSize);
  // A handle of -1 starts a new iteration; the loop then relies on the call leaving a handle while
  // more batches remain and setting -1 after the last one.
  TIterHandle iter = -1;
  do {
    out.rc = call(&iter, reply.Get());
    ++out.calls;
    // A failing call ends collection at once without closing the iteration it may have left open.
    if (out.rc) return out;
    uint32_t count = 0;
    // The count is per batch, not for the whole iteration.
    EXPECT_EQ(DirReplyObjectCount(ctx, reply.Get(), &count), 0);
    for (uint32_t i = 0; i < count; ++i) {
      // One more than kMaxDN so a name of the maximum length still has room for its terminating
      // zero.
      char name[kMaxDN + 1];
      uint32_t attrs = 0;
      TDirEntryInfo info{};
      // The attribute count and entry info are filled in but thrown away; only the names are kept.
      EXPECT_EQ(DirReplyNextObject(ctx, reply.Get(), name, sizeof name, &attrs, &info), 0);
      out.items.push_back(name);
    }
  } while (iter != -1 && out.calls < 10000);
  return out;
}

// The filter tokens of one search. Operands are kept by index, so a copy of
// the list hands out pointers into its own texts.
class Tokens {
 public:
  // A token with no operand, such as ftAnd, ftOpen or ftPresent.
  Tokens& Op(uint16_t token) { return Add(token, Operand::None, 0, 0); }
  // An attribute name goes in as a text operand with case-insensitive string syntax, whatever the
  // attribute's own syntax.
  Tokens& Name(const std::string& attr) {
    texts_.push_back(attr);
    // After push_back, size minus one is the index of the text just added.
    return Add(ftAttrName, Operand::Text, texts_.size() - 1, SYN_CI_STRING);
  }
  // The syntax defaults to a case-insensitive string; pass another, such as SYN_CLASS_NAME, when
  // the value should be typed differently.
  Tokens& Text(const std::string& value, uint32_t syntax = SYN_CI_STRING) {
    texts_.push_back(value);
    return Add(ftValue, Operand::Text, texts_.size() - 1, syntax);
  }
  // A binary integer operand; Into passes a pointer to the stored int32_t rather than a text.
  Tokens& Number(int32_t value) {
    numbers_.push_back(value);
    return Add(ftValue, Operand::Number, numbers_.size() - 1, SYN_INTEGER);
  }
  /// attr op value, the most common item.
  Tokens& Is(const std::string& attr, uint16_t op, const std::string& value) { return Name(attr).Op(op).Text(value); }

  /// A filter buffer holding these tokens and a final ftEnd.
  int32_t Into(TDirContext ctx, PDirBuf buf) const {
    // Steps: mark the buffer as a filter buffer, build a new filter, add each recorded token,
    // close it with ftEnd, then put the filter into the buffer.
    PDirFilter f = nullptr;
    EXPECT_EQ(DirBufInit(ctx, dsopFilter, buf), 0);
    EXPECT_EQ(DirFilterCreate(&f), 0);
    for (const auto& r : raw_) {
      // Pointers are taken only here, from this object's own deques, so they stay valid while the
      // filter is built even when the Tokens is a copy.
      const void* value = r.kind == Operand::Text     ? static_cast<const void*>(texts_[r.index].c_str())
                          : r.kind == Operand::Number ? static_cast<const void*>(&numbers_[r.index])
                                                      : nullptr;
      // The first refused token stops the loop and its code is returned; later tokens are not
      // added.
      if (int32_t rc = DirFilterAddToken(f, r.token, value, r.syntax)) return rc;
    }
    // ftEnd closes the token list; its own return code is not checked here.
    DirFilterAddToken(f, ftEnd, nullptr, 0);
    // The last argument is passed as nullptr.
    int32_t rc = DirBufPutFilter(ctx, buf, f, nullptr);
    // The filter is freed here only when the put fails; on success this code does not free it.
    if (rc) DirFilterFree(f);
    return rc;
  }

 private:
  // Says which store, if any, a Raw's index points into.
  enum class Operand { None, Text, Number };
  // One recorded token: the token code, its operand's kind and index, and the syntax handed to
  // DirFilterAddToken.
  struct Raw {
    uint16_t token;
    Operand kind;
    size_t index;
    uint32_t syntax;
  };
  // Returns *this so calls chain, e.g. Tokens().Op(ftPresent).Name("Title").
  Tokens& Add(uint16_t token, Operand kind, size_t index, uint32_t syntax) {
    raw_.push_back({token, kind, index, syntax});
    return *this;
  }
  // Operands are kept by index rather than by pointer, so a copied Tokens resolves them against
  // its own texts and numbers.
  std::deque<std::string> texts_;
  std::deque<int32_t> numbers_;
  std::vector<Raw> raw_;
};

// Builds the filter from tokens, passes an empty attribute-name buffer, and collects the found
// names over every batch of bufSize bytes; infoNamesValues asks for names and values.
Collected Search(TDirContext ctx, const std::string& base, uint32_t scope, const Tokens& tokens,
                 size_t bufSize = 4096) {
  // Both buffers use the default size of 4096 bytes.
  Buf filter, attrNames;
  EXPECT_EQ(tokens.Into(ctx, filter.Get()), 0);
  // Initialised for a search but given no attribute names.
  EXPECT_EQ(DirBufInit(ctx, dsopSearch, attrNames.Get()), 0);
  // The lambda captures by reference; filter, attrNames and base outlive it because CollectObjects
  // returns before they go out of scope.
  return CollectObjects(ctx, bufSize, [&](TIterHandle* iter, PDirBuf reply) {
    return DirSearch(ctx, base.c_str(), scope, 0, filter.Get(), infoNamesValues, 0, attrNames.Get(), iter, 0,
                     nullptr, reply);
  });
}

// containersOnly picks DirListContainers instead of DirList; the larger default buffer of 16384
// bytes keeps most listings in few batches.
Collected List(TDirContext ctx, const std::string& container, bool containersOnly, size_t bufSize = 16384) {
  return CollectObjects(ctx, bufSize, [&](TIterHandle* iter, PDirBuf reply) {
    return containersOnly ? DirListContainers(ctx, container.c_str(), iter, reply)
                          : DirList(ctx, container.c_str(), iter, reply);
  });
}

// The values of one attribute as texts (text syntaxes), over every batch.
Collected ReadTexts(TDirContext ctx, const std::string& object, const std::string& attr, size_t bufSize = 4096) {
  // Same batch loop as CollectObjects, but walking attributes and then their values instead of
  // objects.
  Collected out;
  Buf request, reply(bufSize);
  // The request names the single attribute to read and is sent unchanged with every call of the
  // iteration.
  EXPECT_EQ(DirBufInit(ctx, dsopRead, request.Get()), 0);
  EXPECT_EQ(DirBufPutAttrName(ctx, request.Get(), attr.c_str()), 0);
  TIterHandle iter = -1;
  do {
    // A missing object or attribute shows up here as the nonzero rc, e.g. DERR_NO_SUCH_ENTRY or
    // DERR_NO_SUCH_ATTRIBUTE.
    out.rc = DirRead(ctx, object.c_str(), infoNamesValues, 0, request.Get(), &iter, reply.Get());
    ++out.calls;
    if (out.rc) return out;
    uint32_t attrs = 0;
    EXPECT_EQ(DirReplyAttrCount(ctx, reply.Get(), &attrs), 0);
    for (uint32_t a = 0; a < attrs; ++a) {
      // One more than kMaxSchemaName, leaving room for the terminating zero.
      char name[kMaxSchemaName + 1];
      uint32_t values = 0, syntax = 0;
      EXPECT_EQ(DirReplyNextAttr(ctx, reply.Get(), name, sizeof name, &values, &syntax), 0);
      for (uint32_t v = 0; v < values; ++v) {
        // Each value is read as text into 1024 bytes, using the syntax reported for its attribute.
        char text[1024];
        EXPECT_EQ(DirReplyNextValue(ctx, reply.Get(), syntax, text, sizeof text), 0);
        out.items.push_back(text);
      }
    }
  } while (iter != -1 && out.calls < 10000);
  return out;
}

// Sends a modify request holding exactly one change, on a fresh iteration, and returns the
// library's code so callers can check outcomes such as DERR_DUPLICATE_VALUE.
int32_t Modify(TDirContext ctx, const std::string& object, uint32_t change, const std::string& attr,
               const std::string& value, uint32_t syntax = SYN_CI_STRING) {
  Buf request;
  EXPECT_EQ(DirBufInit(ctx, dsopModify, request.Get()), 0);
  EXPECT_EQ(DirBufPutChangeValue(ctx, request.Get(), change, attr.c_str(), syntax, value.c_str()), 0);
  TIterHandle iter = -1;
  return DirModifyObject(ctx, object.c_str(), &iter, 0, request.Get());
}


// ---- batches ------------------------------------------------------------------

TEST_F(ClientTreeTest, ResultsLargerThanOneReplyComeWholeOverOneIteration) {
  // Replies of 1024 bytes are too small for 120 members, users or names, so each read, search and
  // listing needs several calls.
  Collected values = ReadTexts(ctx_, "sales-all.CORP", "Member", 1024);
  // Every tenth sales user (i % 10 == 0) is a Manager: 12 of 120, leaving 108 Clerks, which is
  // kSalesUsers - kSalesUsers / 10.
  Collected found = Search(ctx_, "sales.CORP", scopeSubtree, Tokens().Is("Title", ftEqual, "Clerk"), 1024);
  Collected listed = List(ctx_, "sales.CORP", false, 1024);
  // got is a reference to the results collected above, which live to the end of the test.
  struct Case {
    const char* what;
    const Collected& got;
    size_t expected;
  } cases[] = {{"value set", values, kSalesUsers}, {"search", found, kSalesUsers - kSalesUsers / 10},
               {"listing", listed, kSalesUsers}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.rc, 0);
    // More than one call proves the result really crossed reply boundaries.
    EXPECT_GT(c.got.calls, 1);
    EXPECT_EQ(c.got.items.size(), c.expected);
    // Equal set and vector sizes mean no name was delivered twice across batches.
    EXPECT_EQ(std::set<std::string>(c.got.items.begin(), c.got.items.end()).size(), c.expected);
  }
  // Member values come back as full typeless names in import order, while a listing gives only the
  // leaf name, e.g. "user0".
  EXPECT_EQ(values.items.front(), "user0.sales.CORP");
  EXPECT_EQ(listed.items.front(), "user0");
}

TEST_F(ClientTreeTest, AnIterationClosedEarlyIsGone) {
  Buf filter, attrNames, reply(1024);
  // Finds every User under CORP; at 1024 bytes per reply the first batch cannot hold them all.
  ASSERT_EQ(Tokens().Op(ftBaseClass).Name("User").Into(ctx_, filter.Get()), 0);
  ASSERT_EQ(DirBufInit(ctx_, dsopSearch, attrNames.Get()), 0);
  TIterHandle iter = -1;
  auto next = [&] {
    return DirSearch(ctx_, "CORP", scopeSubtree, 0, filter.Get(), infoNamesValues, 0, attrNames.Get(), &iter, 0,
                     nullptr, reply.Get());
  };
  ASSERT_EQ(next(), 0);
  // A handle other than -1 shows the iteration is still open when it is closed.
  ASSERT_NE(iter, -1);
  EXPECT_EQ(DirCloseIteration(ctx_, iter, dsopSearch), 0);
  // A second close of the same handle is refused, so the first close really ended it.
  EXPECT_EQ(DirCloseIteration(ctx_, iter, dsopSearch), DERR_INVALID_ITERATION);
  // Continuing with the closed handle is refused the same way.
  EXPECT_EQ(next(), DERR_INVALID_ITERATION);
}

TEST_F(ClientTreeTest, AFailureInjectedIntoTheSecondBatchReachesTheCaller) {
  Buf filter, attrNames, reply(1024);
  ASSERT_EQ(Tokens().Op(ftBaseClass).Name("User").Into(ctx_, filter.Get()), 0);
  ASSERT_EQ(DirBufInit(ctx_, dsopSearch, attrNames.Get()), 0);
  // Makes the second DirSearch call return DERR_STORE_FAILED, as the checks below rely on.
  DirClientInjectFault("DirSearch", 2, DERR_STORE_FAILED);
  TIterHandle iter = -1;
  auto next = [&] {
    return DirSearch(ctx_, "CORP", scopeSubtree, 0, filter.Get(), infoNamesValues, 0, attrNames.Get(), &iter, 0,
                     nullptr, reply.Get());
  };
  ASSERT_EQ(next(), 0);
  TIterHandle first = iter;
  EXPECT_EQ(next(), DERR_STORE_FAILED);
  // The failed call leaves the caller's handle as it was, so the iteration can still be closed.
  EXPECT_EQ(iter, first);
  EXPECT_EQ(DirCloseIteration(ctx_, iter, dsopSearch), 0);
  // Both calls are counted, the failing one included.
  EXPECT_EQ(DirClientCallCount("DirSearch"), 2);
}

// ---- search --------------------------------------------------------------------

struct SearchCase {
  // Label for the failure trace.
  const char* what;
  const char* base;
  uint32_t scope;
  // Held by value; its operands are resolved by index, so the copy in the case table works.
  Tokens tokens;
  // Expected number of objects found.
  size_t count;
};

// ---- the same answers from every layout of the value indexes -------------------

// A store keeps the value indexes and class rows of its format (Store.h):
// every search and every value look-up must give the same answer on each.
struct IndexLayout {
  const char* what;
  // Empty for the first two layouts.
  const char* sql;  // run on the imported store
  // Rewrites the class rows so that every class of an object is stored as its own row.
  bool everyClassARow = false;  // as in formats 1 to 3, without implied class chains
};

// The first two layouts run no SQL and differ only in the class rows; the other two replace the
// value indexes.
const IndexLayout kIndexLayouts[] = {
    {"this build's", ""},                 // format 4
    {"every class a row", "", true},      // format 3
    {"full value indexes",                // format 3's, with vals_key and names in vals_norm
     "DROP INDEX vals_norm; DROP INDEX vals_ref;"
     "CREATE INDEX vals_key ON vals(obj, attr, norm); CREATE INDEX vals_norm ON vals(attr, norm, obj);"
     "CREATE INDEX vals_ref ON vals(attr, ref, obj) WHERE ref IS NOT NULL;"},
    {"indexes without the object",  // format 2's
     "DROP INDEX vals_norm; DROP INDEX vals_ref; DROP INDEX vals_num;"
     "CREATE INDEX vals_key ON vals(obj, attr, norm); CREATE INDEX vals_norm ON vals(attr, norm);"
     "CREATE INDEX vals_ref ON vals(attr, ref); CREATE INDEX vals_num ON vals(attr, num);"},
};

// gtest uses this to print the parameter in messages as its label instead of its bytes.
void PrintTo(const IndexLayout& layout, std::ostream* os) { *os << layout.what; }

class IndexLayoutTest : public ClientTreeTest, public testing::WithParamInterface<IndexLayout> {
 protected:
  // Opens the store of tree CORP under the client home, runs the layout's SQL on it, then
  // optionally rewrites its class rows.
  void ShapeStore() override {
    const std::string path = dirclient::TreeStore::PathFor(ClientHome(), "CORP");
    dirclient::Db(path, false).Exec(GetParam().sql);
    if (GetParam().everyClassARow) StoreEveryClassAsARow(path);
  }
};

// Each instance is named after the layout's label.
INSTANTIATE_TEST_SUITE_P(Stores, IndexLayoutTest, testing::ValuesIn(kIndexLayouts),
                         [](const testing::TestParamInfo<IndexLayout>& info) {
                           std::string name = info.param.what;
                           // gtest names may hold only letters, digits and underscores, so "this
                           // build's" becomes "this_build_s".
                           std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                           return name;
                         });

TEST_P(IndexLayoutTest, SearchesWithEveryTokenKindAndScope) {
  // Counts traced from the tree: 12 sales managers plus Ann's lower-case "manager" give 13;
  // surnames Sales1, Sales10 to 19 and Sales100 to 119 give 31; 124 users minus 108 Clerks give 16
  // for "and not"; all 131 objects carry Top, so 131 - 124 persons = 7 are not persons;
  // "organization" lacks "al", so organizational* finds only the 3 units and 124 persons, 127.
  const SearchCase cases[] = {
      {"equality without case", "CORP", scopeSubtree, Tokens().Is("Title", ftEqual, "MANAGER"), 13},
      {"equality with wildcard", "CORP", scopeSubtree, Tokens().Is("Surname", ftEqual, "sales1*"), 31},
      {"greater or equal", "CORP", scopeSubtree, Tokens().Is("Login Grace Limit", ftGreaterOrEqual, "110"),
       10},
      {"less or equal", "CORP", scopeSubtree, Tokens().Is("Login Grace Limit", ftLessOrEqual, "4"), 5},
      {"binary integer", "CORP", scopeSubtree, Tokens().Name("Login Grace Limit").Op(ftEqual).Number(7), 1},
      {"approximate", "CORP", scopeSubtree, Tokens().Is("Title", ftApprox, "anag"), 13},
      {"present", "CORP", scopeSubtree, Tokens().Op(ftPresent).Name("See Also"), 1},
      {"present, names", "CORP", scopeSubtree, Tokens().Op(ftPresent).Name("Member"), 1},
      {"present, texts", "CORP", scopeSubtree, Tokens().Op(ftPresent).Name("Title"), kSalesUsers + 2},
      {"base class", "CORP", scopeSubtree, Tokens().Op(ftBaseClass).Name("Alias"), 1},
      {"name match", "CORP", scopeSubtree, Tokens().Op(ftNameMatch).Name("user11*"), 11},
      {"object name value", "CORP", scopeSubtree, Tokens().Is("Member", ftEqual, "user5.sales.CORP"), 1},
      {"and not", "CORP", scopeSubtree,
       Tokens().Op(ftBaseClass).Name("User").Op(ftAnd).Op(ftNot).Is("Title", ftEqual, "Clerk"), 16},
      {"or in brackets", "CORP", scopeSubtree,
       Tokens().Op(ftOpen).Is("CN", ftEqual, "Tom").Op(ftOr).Is("CN", ftEqual, "ann").Op(ftClose), 2},
      {"no tokens, base scope", "user5.sales.CORP", scopeBase, Tokens(), 1},
      {"no tokens, one level", "eng.CORP", scopeOne, Tokens(), 2},
      {"no tokens, subtree", "eng.CORP", scopeSubtree, Tokens(), 4},
      {"subtree from the root", "[Root]", scopeSubtree, Tokens().Is("CN", ftEqual, "Tom"), 1},
      {"nothing found", "CORP", scopeSubtree, Tokens().Is("Title", ftEqual, "Astronaut"), 0},
      {"base scope with a filter", "user5.sales.CORP", scopeBase, Tokens().Is("Title", ftEqual, "clerk"), 1},
      {"one level with a range", "sales.CORP", scopeOne,
       Tokens().Is("Login Grace Limit", ftLessOrEqual, "9").Op(ftAnd).Is("Surname", ftEqual, "sales*"), 10},
      {"a class of the chain", "CORP", scopeSubtree, Tokens().Is("Object Class", ftEqual, "PERSON"), 124},
      {"a class by its LDAP name", "CORP", scopeSubtree,
       Tokens().Is("Object Class", ftEqual, "inetOrgPerson"), 124},
      {"the class of every chain", "CORP", scopeSubtree, Tokens().Is("Object Class", ftEqual, "Top"), 131},
      {"classes with a wildcard", "CORP", scopeSubtree,
       Tokens().Is("Object Class", ftEqual, "organizational*"), 127},
      {"classes, approximate", "eng.CORP", scopeSubtree, Tokens().Is("Object Class", ftApprox, "anizational"),
       4},
      {"classes from a name on", "CORP", scopeSubtree, Tokens().Is("Object Class", ftGreaterOrEqual, "user"),
       125},
      {"classes present", "CORP", scopeSubtree, Tokens().Op(ftPresent).Name("Object Class"), 131},
      {"not of a class", "CORP", scopeSubtree, Tokens().Op(ftNot).Is("Object Class", ftEqual, "person"), 7},
      {"a class and a value", "sales.CORP", scopeOne,
       Tokens().Is("Object Class", ftEqual, "Person").Op(ftAnd).Is("Title", ftEqual, "manager"), 12},
  };
  // Small scopes ask about each of their objects, large ones start from the
  // values: both ways give the same objects (with 50, CORP and sales.CORP are
  // large and eng.CORP small; with 0, every scope but a base one is large).
  for (int perObjectScope : {5000, 50, 0}) {
    // The setter returns the old value, which is put back after each round so later tests see the
    // usual setting.
    const int before = DirClientSetPerObjectScope(perObjectScope);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", per-object scope " + std::to_string(perObjectScope));
      // Each case is searched through a full iteration at the default buffer size.
      Collected r = Search(ctx_, c.base, c.scope, c.tokens);
      EXPECT_EQ(r.rc, 0);
      EXPECT_EQ(r.items.size(), c.count);
    }
    DirClientSetPerObjectScope(before);
  }
}

TEST_F(ClientTreeTest, RefusedFiltersAndBasesFail) {
  Buf filter;
  // A filter that opens with ftAnd has nothing to join and is refused while the filter is built.
  EXPECT_EQ(Tokens().Op(ftAnd).Is("CN", ftEqual, "x").Into(ctx_, filter.Get()), DERR_INVALID_REQUEST);
  Buf unknown;
  // An unknown attribute name is accepted into the filter and refused only when the search runs.
  ASSERT_EQ(Tokens().Is("No Such Attr", ftEqual, "x").Into(ctx_, unknown.Get()), 0);
  Buf attrNames, reply;
  ASSERT_EQ(DirBufInit(ctx_, dsopSearch, attrNames.Get()), 0);
  TIterHandle iter = -1;
  EXPECT_EQ(DirSearch(ctx_, "CORP", scopeSubtree, 0, unknown.Get(), infoNamesValues, 0, attrNames.Get(), &iter, 0,
                      nullptr, reply.Get()),
            DERR_ILLEGAL_ATTRIBUTE);
  // A base that does not exist fails the search's first call.
  EXPECT_EQ(Search(ctx_, "nowhere.CORP", scopeSubtree, Tokens()).rc, DERR_NO_SUCH_ENTRY);
}

// ---- names ---------------------------------------------------------------------

TEST_F(ClientTreeTest, NamesComeTypedOrTypelessAsTheContextAsks) {
  // Flags 0 leave out cfTypelessNames, so this context takes and gives typed names such as CN=Tom.
  TDirContext typed = NewContext(0);
  Tokens tom = Tokens().Is("CN", ftEqual, "Tom");
  EXPECT_EQ(Search(ctx_, "CORP", scopeSubtree, tom).items, Names{"Tom.lab.eng.CORP"});
  // The typed context needs a typed base too, and every part of the result carries its type.
  EXPECT_EQ(Search(typed, "O=CORP", scopeSubtree, tom).items, Names{"CN=Tom.OU=lab.OU=eng.O=CORP"});
  // A listing gives relative names, here Ann before lab.
  EXPECT_EQ(List(typed, "eng.CORP", false).items, (Names{"CN=Ann", "OU=lab"}));
  // A distinguished-name value is typed as well when the context is typed.
  EXPECT_EQ(ReadTexts(typed, "CN=Tom.OU=lab.OU=eng.O=CORP", "See Also").items, Names{"CN=Ann.OU=eng.O=CORP"});
  DirContextFree(typed);

  // A relative name resolves in the name context first, then from the root.
  ASSERT_EQ(DirContextSetKey(ctx_, ckNameContext, "eng.CORP"), 0);
  // "lab" resolves under eng.CORP, the name context set just above.
  EXPECT_EQ(ReadTexts(ctx_, "lab", "OU").items, Names{"lab"});
  // user1.sales.CORP is not found under eng.CORP, so it resolves from the root.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "CN").items, Names{"user1"});
  // A name with a leading dot also reaches Tom with this name context.
  EXPECT_EQ(ReadTexts(ctx_, ".Tom.lab.eng.CORP", "CN").items, Names{"Tom"});
}

TEST_F(ClientTreeTest, EntryInfoTellsContainersAliasesAndSubordinates) {
  char name[kMaxDN + 1];
  TDirEntryInfo info{};
  ASSERT_EQ(DirReadEntryInfo(ctx_, "eng.CORP", name, &info), 0);
  EXPECT_STREQ(name, "eng.CORP");
  EXPECT_TRUE(info.flags & entryContainer);
  // Only the immediate children count: Ann and lab, not Tom inside lab.
  EXPECT_EQ(info.subordinateCount, 2u);
  // The import's organizationalUnit appears under its library name.
  EXPECT_STREQ(info.baseClass, "Organizational Unit");
  ASSERT_EQ(DirReadEntryInfo(ctx_, "annie.CORP", name, &info), 0);
  // annie is the imported alias of Ann; an alias is not a container.
  EXPECT_TRUE(info.flags & entryAlias);
  EXPECT_FALSE(info.flags & entryContainer);
  // Ann is not a container, so only lab is listed.
  EXPECT_EQ(List(ctx_, "eng.CORP", true).items, Names{"lab"});
}

// ---- result codes ----------------------------------------------------------------

TEST_F(ClientTreeTest, MissingThingsGiveTheirCodes) {
  // No object of that name exists.
  EXPECT_EQ(ReadTexts(ctx_, "nobody.CORP", "CN").rc, DERR_NO_SUCH_ENTRY);
  // user1 was imported without a See Also value.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "See Also").rc, DERR_NO_SUCH_ATTRIBUTE);
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Password Hash").rc, DERR_NO_SUCH_ATTRIBUTE);
  uint32_t syntax = 0;
  // The syntax look-up refuses an unknown attribute name.
  EXPECT_EQ(DirGetAttrSyntax(ctx_, "No Such Attr", &syntax), DERR_ILLEGAL_ATTRIBUTE);

  Buf reply;
  TIterHandle iter = -1;
  // A user cannot contain objects, so asking for its containable classes is refused.
  EXPECT_EQ(DirListContainableClasses(ctx_, "user1.sales.CORP", &iter, reply.Get()), DERR_ILLEGAL_CONTAINMENT);
  // Reset so the next call starts a new iteration rather than reusing a handle from the failed
  // call.
  iter = -1;
  ASSERT_EQ(DirListContainableClasses(ctx_, "sales.CORP", &iter, reply.Get()), 0);
  uint32_t count = 0;
  ASSERT_EQ(DirReplyClassNameCount(ctx_, reply.Get(), &count), 0);
  std::set<std::string> classes;
  for (uint32_t i = 0; i < count; ++i) {
    char cls[kMaxSchemaName + 1];
    ASSERT_EQ(DirReplyNextClassName(ctx_, reply.Get(), cls, sizeof cls), 0);
    classes.insert(cls);
  }
  // A unit may hold users, groups and further units.
  EXPECT_TRUE(classes.count("User") && classes.count("Group") && classes.count("Organizational Unit"));
  // Neither Country nor posixAccount is offered under a unit.
  EXPECT_FALSE(classes.count("Country") || classes.count("posixAccount"));
}

TEST_F(ClientTreeTest, OutBuffersAreNeverOverrun) {
  Buf reply;
  TIterHandle iter = -1;
  ASSERT_EQ(DirList(ctx_, "sales.CORP", &iter, reply.Get()), 0);
  char small[4] = {'x', 'x', 'x', 'x'};
  // Three bytes cannot hold "user0" and its terminator, so the call fails.
  EXPECT_EQ(DirReplyNextObject(ctx_, reply.Get(), small, 3, nullptr, nullptr), DERR_BUFFER_TOO_SMALL);
  // The fourth byte is untouched, so nothing was written past the three bytes the call was given.
  EXPECT_EQ(small[3], 'x');
  // The listing may have more batches; its iteration is closed so it is not left open.
  if (iter != -1) DirCloseIteration(ctx_, iter, dsopList);
  std::string tooLong(kMaxDN + 1, 'a');
  // A name one character over kMaxDN is refused as a name.
  EXPECT_EQ(ReadTexts(ctx_, tooLong, "CN").rc, DERR_ILLEGAL_DS_NAME);
}

// ---- logins and rights -------------------------------------------------------------

TEST_F(ClientTreeTest, DirLoginChecksThePassword) {
  dirclient::SetPassword("CORP", "guest.CORP", "right");
  // A wrong password is refused.
  EXPECT_EQ(DirLogin(ctx_, 0, "guest.CORP", "wrong", nullptr), DERR_FAILED_AUTHENTICATION);
  char who[kMaxDN + 1];
  ASSERT_EQ(DirGetLoginName(ctx_, who), 0);
  // After the failed login the context still belongs to admin.
  EXPECT_STREQ(who, "admin.CORP");
  EXPECT_EQ(DirLogin(ctx_, 0, "guest.CORP", "right", nullptr), 0);
  ASSERT_EQ(DirGetLoginName(ctx_, who), 0);
  EXPECT_STREQ(who, "guest.CORP");
  // A disabled login is refused whatever the password.
  dirclient::SetPassword("CORP", "Ann.eng.CORP", "pw");
  // Ann was imported with loginDisabled: TRUE, so even her set password is refused.
  EXPECT_EQ(DirLogin(ctx_, 0, "Ann.eng.CORP", "pw", nullptr), DERR_FAILED_AUTHENTICATION);
}

TEST_F(ClientTreeTest, AChangeWithoutRightsIsRefusedAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "guest.CORP", "guest"));
  // Without rights the change is refused.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Description", "hacked"), DERR_NO_ACCESS);
  // The refused change left no Description behind.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Description").rc, DERR_NO_SUCH_ATTRIBUTE);
  EXPECT_EQ(DirAddSecurityEquals(ctx_, "guest.CORP", "CORP"), DERR_NO_ACCESS);
  // The refused grant left no Security Equals on guest.
  EXPECT_EQ(ReadTexts(ctx_, "guest.CORP", "Security Equals").rc, DERR_NO_SUCH_ATTRIBUTE);

  Buf request;
  ASSERT_EQ(DirBufInit(ctx_, dsopAddObject, request.Get()), 0);
  ASSERT_EQ(DirBufPutAttrName(ctx_, request.Get(), "Object Class"), 0);
  ASSERT_EQ(DirBufPutAttrValue(ctx_, request.Get(), SYN_CLASS_NAME, "User"), 0);
  TIterHandle iter = -1;
  // Creation is refused like any other change.
  EXPECT_EQ(DirAddObject(ctx_, "intruder.CORP", &iter, 0, request.Get()), DERR_NO_ACCESS);
  // Nothing was created.
  EXPECT_EQ(ReadTexts(ctx_, "intruder.CORP", "CN").rc, DERR_NO_SUCH_ENTRY);
}

// The writer's rights are resolved once, and again after a login or after a
// change of the writer's own security equivalences.
TEST_F(ClientTreeTest, RightsFollowTheLoginAndTheWritersEquivalences) {
  // As admin the change is allowed.
  ASSERT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Description", "one"), 0);
  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "guest.CORP", "guest"));
  // After the login as guest the same change is refused.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Description", "two"), DERR_NO_ACCESS);

  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "admin.CORP", "secret"));
  // Admin makes guest equivalent to the organization CORP.
  ASSERT_EQ(DirAddSecurityEquals(ctx_, "guest.CORP", "CORP"), 0);
  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "guest.CORP", "guest"));
  // Once logged in again, guest writes with CORP's rights.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Description", "three"), 0);
  // Guest may remove its own equivalence, and its rights are resolved again right away.
  ASSERT_EQ(DirRemoveSecurityEquals(ctx_, "guest.CORP", "CORP"), 0);
  // So the very next change is refused.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Description", "four"), DERR_NO_ACCESS);
  // Only the allowed changes, "one" and "three", were stored, in the order they were made.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Description").items, (Names{"one", "three"}));
}

// ---- changes ---------------------------------------------------------------------------

TEST_F(ClientTreeTest, AModifyIsAllOrNothing) {
  Buf request;
  ASSERT_EQ(DirBufInit(ctx_, dsopModify, request.Get()), 0);
  // Three changes in one request: clear Title, add Boss, then remove a Description value user1
  // does not have.
  ASSERT_EQ(DirBufPutChange(ctx_, request.Get(), chgClearAttr, "Title"), 0);
  ASSERT_EQ(DirBufPutChangeValue(ctx_, request.Get(), chgAddValue, "Title", SYN_CI_STRING, "Boss"), 0);
  ASSERT_EQ(DirBufPutChangeValue(ctx_, request.Get(), chgRemoveValue, "Description", SYN_CI_STRING, "none"), 0);
  TIterHandle iter = -1;
  // The third change fails, so the whole request is refused.
  EXPECT_EQ(DirModifyObject(ctx_, "user1.sales.CORP", &iter, 0, request.Get()), DERR_NO_SUCH_ATTRIBUTE);
  // The Title clear and the added Boss were both undone.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Title").items, Names{"Clerk"});

  // Values are compared without case, so "clerk" duplicates the imported "Clerk".
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Title", "clerk"), DERR_DUPLICATE_VALUE);
  // Removal matches without case too.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgRemoveValue, "Title", "CLERK"), 0);
  // With its only value gone the attribute itself is gone.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Title").rc, DERR_NO_SUCH_ATTRIBUTE);
  // "x" is not a valid object name for Aliased Object Name.
  EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Aliased Object Name", "x"), DERR_SYNTAX_VIOLATION);
}

// The duplicate test of an added value and the removal of one value look the
// value up by its key among many: in other case, in another attribute, gone.
TEST_P(IndexLayoutTest, OneValueAmongManyIsFoundByItsKey) {
  const std::string group = "sales-all.CORP";
  struct Case {
    uint32_t change;
    const char* attr;
    uint32_t syntax;
    const char* value;
    int32_t rc;
  } cases[] = {
      {chgAddValue, "Member", SYN_DIST_NAME, "USER7.SALES.corp", DERR_DUPLICATE_VALUE},
      {chgAddValue, "Member", SYN_DIST_NAME, "user119.sales.CORP", DERR_DUPLICATE_VALUE},
      {chgRemoveValue, "Member", SYN_DIST_NAME, "Tom.lab.eng.CORP", DERR_NO_SUCH_VALUE},
      {chgRemoveValue, "Member", SYN_DIST_NAME, "nobody.sales.CORP", DERR_NO_SUCH_VALUE},
      {chgRemoveValue, "See Also", SYN_DIST_NAME, "user7.sales.CORP", DERR_NO_SUCH_ATTRIBUTE},
      {chgAddValue, "See Also", SYN_DIST_NAME, "user7.sales.CORP", 0},  // a member, but not in this attribute
      {chgRemoveValue, "See Also", SYN_DIST_NAME, "user8.sales.CORP", DERR_NO_SUCH_VALUE},
      {chgAddValue, "Description", SYN_CI_STRING, "Every Seller", 0},
      {chgAddValue, "Description", SYN_CI_STRING, "every SELLER", DERR_DUPLICATE_VALUE},
      {chgAddValue, "C", SYN_CI_STRING, "NL", 0},
      {chgAddValue, "C", SYN_CI_STRING, "nl", DERR_DUPLICATE_VALUE},
      {chgAddValue, "C", SYN_CI_STRING, "BE", DERR_SINGLE_VALUED},
      {chgRemoveValue, "Description", SYN_CI_STRING, "EVERY seller", 0},
      {chgRemoveValue, "Description", SYN_CI_STRING, "Every Seller", DERR_NO_SUCH_ATTRIBUTE},
  };
  // Cases run in order, each relying on the changes before it.
  for (const Case& c : cases)
    EXPECT_EQ(Modify(ctx_, group, c.change, c.attr, c.value, c.syntax), c.rc) << c.attr << " " << c.value;
  EXPECT_EQ(ReadTexts(ctx_, group, "See Also").items, Names{"user7.sales.CORP"});
  EXPECT_EQ(ReadTexts(ctx_, group, "C").items, Names{"NL"});

  // A removed member is gone once; added again it comes last.
  ASSERT_EQ(Modify(ctx_, group, chgRemoveValue, "Member", "User7.Sales.CORP", SYN_DIST_NAME), 0);
  EXPECT_EQ(Modify(ctx_, group, chgRemoveValue, "Member", "user7.sales.CORP", SYN_DIST_NAME),
            DERR_NO_SUCH_VALUE);
  Names members = ReadTexts(ctx_, group, "Member").items;
  // 119 members are left.
  EXPECT_EQ(members.size(), static_cast<size_t>(kSalesUsers - 1));
  EXPECT_EQ(std::count(members.begin(), members.end(), "user7.sales.CORP"), 0);
  ASSERT_EQ(Modify(ctx_, group, chgAddValue, "Member", "user7.sales.CORP", SYN_DIST_NAME), 0);
  members = ReadTexts(ctx_, group, "Member").items;
  ASSERT_EQ(members.size(), static_cast<size_t>(kSalesUsers));
  EXPECT_EQ(members.front(), "user0.sales.CORP");
  // The re-added member comes after user0 to user119's remaining order, at the end.
  EXPECT_EQ(members.back(), "user7.sales.CORP");
}

// A user's classes are the chain of its base class and the classes added to
// it, in that order, however the store holds them.
TEST_P(IndexLayoutTest, ObjectClassesAreReadChangedAndSearchedAlike) {
  const std::string user = "user1.sales.CORP";
  // Object classes are read as texts like any other attribute.
  auto classes = [&](const std::string& object) { return ReadTexts(ctx_, object, "Object Class"); };
  auto found = [&](const char* cls) {
    return Search(ctx_, "CORP", scopeSubtree,
                  Tokens().Name("Object Class").Op(ftEqual).Text(cls, SYN_CLASS_NAME))
        .items.size();
  };
  // The chain an imported inetOrgPerson gets in library class names.
  const Names chain{"User", "Organizational Person", "Person", "Top"};
  EXPECT_EQ(classes(user).items, chain);

  EXPECT_EQ(Modify(ctx_, user, chgAddValue, "Object Class", "posixAccount", SYN_CLASS_NAME), 0);
  // PERSON matches Person of the chain without case.
  EXPECT_EQ(Modify(ctx_, user, chgAddValue, "Object Class", "PERSON", SYN_CLASS_NAME), DERR_DUPLICATE_VALUE);
  EXPECT_EQ(classes(user).items, (Names{"User", "Organizational Person", "Person", "Top", "posixAccount"}));
  // Only user1 has posixAccount.
  EXPECT_EQ(found("posixAccount"), 1u);

  // A class of the chain can go like any other value.
  EXPECT_EQ(Modify(ctx_, user, chgRemoveValue, "Object Class", "Person", SYN_CLASS_NAME), 0);
  EXPECT_EQ(Modify(ctx_, user, chgRemoveValue, "Object Class", "person", SYN_CLASS_NAME), DERR_NO_SUCH_VALUE);
  EXPECT_EQ(classes(user).items, (Names{"User", "Organizational Person", "Top", "posixAccount"}));
  // Person is now on 123 of the 124 users, while User is still on all 124.
  EXPECT_EQ(found("Person"), 123u);
  EXPECT_EQ(found("User"), 124u);
  ASSERT_EQ(Modify(ctx_, user, chgAddValue, "Object Class", "Person", SYN_CLASS_NAME), 0);
  // Added back, Person comes last, after posixAccount.
  EXPECT_EQ(classes(user).items, (Names{"User", "Organizational Person", "Top", "posixAccount", "Person"}));

  // An object made by this build, in a store of either format.
  Buf request;
  ASSERT_EQ(DirBufInit(ctx_, dsopAddObject, request.Get()), 0);
  ASSERT_EQ(DirBufPutAttrName(ctx_, request.Get(), "Object Class"), 0);
  ASSERT_EQ(DirBufPutAttrValue(ctx_, request.Get(), SYN_CLASS_NAME, "User"), 0);
  // shadowAccount is named along with the base class User.
  ASSERT_EQ(DirBufPutAttrValue(ctx_, request.Get(), SYN_CLASS_NAME, "shadowAccount"), 0);
  TIterHandle iter = -1;
  ASSERT_EQ(DirAddObject(ctx_, "newbie.sales.CORP", &iter, 0, request.Get()), 0);
  // The new object gets User's chain first, then the added class.
  EXPECT_EQ(classes("newbie.sales.CORP").items,
            (Names{"User", "Organizational Person", "Person", "Top", "shadowAccount"}));
  // 124 imported users plus newbie have Organizational Person: 125.
  EXPECT_EQ(found("Organizational Person"), 125u);

  // Without classes an object is found by none.
  Buf clear;
  ASSERT_EQ(DirBufInit(ctx_, dsopModify, clear.Get()), 0);
  ASSERT_EQ(DirBufPutChange(ctx_, clear.Get(), chgClearAttr, "Object Class"), 0);
  // Clears every class of user2.
  ASSERT_EQ(DirModifyObject(ctx_, "user2.sales.CORP", &iter, 0, clear.Get()), 0);
  EXPECT_EQ(classes("user2.sales.CORP").rc, DERR_NO_SUCH_ATTRIBUTE);
  // With no classes left, removing one is refused at the attribute.
  EXPECT_EQ(Modify(ctx_, "user2.sales.CORP", chgRemoveValue, "Object Class", "Top", SYN_CLASS_NAME),
            DERR_NO_SUCH_ATTRIBUTE);
  // 131 objects, plus newbie, minus user2, leave 131 carrying Top.
  EXPECT_EQ(found("Top"), 131u);
  EXPECT_EQ(Search(ctx_, "CORP", scopeSubtree, Tokens().Op(ftPresent).Name("Object Class")).items.size(),
            131u);

  // The export writes each object's classes in their order.
  std::ostringstream ldif;
  dirclient::ExportLdif("CORP", ldif);
  // The export uses LDAP class names in the order left above: the chain without person, then
  // posixAccount, then person.
  EXPECT_NE(ldif.str().find("dn: cn=user1,ou=sales,o=CORP\nobjectClass: inetOrgPerson\n"
                            "objectClass: organizationalPerson\nobjectClass: top\nobjectClass: posixAccount\n"
                            "objectClass: person\n"),
            std::string::npos)
      << ldif.str().substr(0, 2000);
}

TEST_F(ClientTreeTest, ObjectsAreCreatedWhereTheSchemaAllows) {
  // Creates an object with one object class and returns DirAddObject's code.
  auto create = [&](const std::string& name, const char* cls) {
    Buf request;
    EXPECT_EQ(DirBufInit(ctx_, dsopAddObject, request.Get()), 0);
    EXPECT_EQ(DirBufPutAttrName(ctx_, request.Get(), "Object Class"), 0);
    EXPECT_EQ(DirBufPutAttrValue(ctx_, request.Get(), SYN_CLASS_NAME, cls), 0);
    TIterHandle iter = -1;
    return DirAddObject(ctx_, name.c_str(), &iter, 0, request.Get());
  };
  EXPECT_EQ(create("newbie.sales.CORP", "User"), 0);
  // The leaf of the new name became its CN.
  EXPECT_EQ(ReadTexts(ctx_, "newbie.sales.CORP", "CN").items, Names{"newbie"});
  // Names match without case, so NEWBIE is already there.
  EXPECT_EQ(create("NEWBIE.sales.CORP", "User"), DERR_ENTRY_ALREADY_EXISTS);
  // A user may not hold a unit.
  EXPECT_EQ(create("sub.user1.sales.CORP", "Organizational Unit"), DERR_ILLEGAL_CONTAINMENT);
  // The parent nowhere.CORP does not exist.
  EXPECT_EQ(create("x.nowhere.CORP", "User"), DERR_NO_SUCH_ENTRY);
  EXPECT_EQ(create("y.sales.CORP", "No Such Class"), DERR_NO_SUCH_CLASS);
  // Top cannot be an object's class.
  EXPECT_EQ(create("z.sales.CORP", "Top"), DERR_NOT_EFFECTIVE_CLASS);
}

TEST_F(ClientTreeTest, SecurityEquivalenceKeepsBothSides) {
  // The group's members are equivalent to it since the import.
  const Names members = ReadTexts(ctx_, "sales-all.CORP", "Equivalent To Me").items;
  // All 120 sales users are listed.
  ASSERT_EQ(members.size(), static_cast<size_t>(kSalesUsers));
  ASSERT_EQ(DirAddSecurityEquals(ctx_, "Tom.lab.eng.CORP", "sales-all.CORP"), 0);
  // The grant is written on Tom's side.
  EXPECT_EQ(ReadTexts(ctx_, "Tom.lab.eng.CORP", "Security Equals").items, Names{"sales-all.CORP"});
  Names withTom = members;
  withTom.push_back("Tom.lab.eng.CORP");
  // And on the group's side, after the imported members.
  EXPECT_EQ(ReadTexts(ctx_, "sales-all.CORP", "Equivalent To Me").items, withTom);
  // A repeated grant succeeds and adds nothing.
  EXPECT_EQ(DirAddSecurityEquals(ctx_, "Tom.lab.eng.CORP", "sales-all.CORP"), 0);  // granted again: no change
  EXPECT_EQ(ReadTexts(ctx_, "sales-all.CORP", "Equivalent To Me").items, withTom);
  ASSERT_EQ(DirRemoveSecurityEquals(ctx_, "Tom.lab.eng.CORP", "sales-all.CORP"), 0);
  EXPECT_EQ(ReadTexts(ctx_, "Tom.lab.eng.CORP", "Security Equals").rc, DERR_NO_SUCH_ATTRIBUTE);
  // The removal clears both sides.
  EXPECT_EQ(ReadTexts(ctx_, "sales-all.CORP", "Equivalent To Me").items, members);
}

// ---- change sets ----------------------------------------------------------------

// What another program sees of the tree: a connection of its own to the store.
Names SeenFromOutside(const std::string& home, const std::string& sql) {
  // A separate connection to the tree's store.
  dirclient::Db db(dirclient::TreeStore::PathFor(home, "CORP"), false);
  dirclient::Stmt q(db, sql);
  Names out;
  while (q.Step()) out.push_back(q.Text(0));
  return out;
}

TEST_F(ClientTreeTest, AChangeSetKeepsItsRequestsAllOrNothing) {
  // Values are matched through the stored norm column, which holds them lower case, hence
  // 'tempkept' below.
  const std::string titles = "SELECT norm FROM vals WHERE attr='title' AND norm LIKE 'temp%'";
  // First a set that is dropped (0), then one that is kept (1).
  for (uint32_t commit : {0u, 1u}) {
    SCOPED_TRACE(commit ? "kept" : "dropped");
    const std::string value = commit ? "TempKept" : "TempDropped";
    ASSERT_EQ(DirBeginChangeSet(ctx_), 0);
    // A second set cannot start while one is open.
    EXPECT_EQ(DirBeginChangeSet(ctx_), DERR_INVALID_REQUEST);  // one at a time
    EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Title", value), 0);
    // A refused request inside the set changes nothing and leaves the rest.
    EXPECT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Title", value), DERR_DUPLICATE_VALUE);
    EXPECT_EQ(DirAddSecurityEquals(ctx_, "Tom.lab.eng.CORP", "sales-all.CORP"), 0);
    // Inside the set this context already sees its own change.
    EXPECT_EQ(ReadTexts(ctx_, "Tom.lab.eng.CORP", "Security Equals").items, Names{"sales-all.CORP"});
    EXPECT_TRUE(SeenFromOutside(ClientHome(), titles).empty());  // nothing is seen before the end
    // Ends the set, committing it only when commit is 1.
    ASSERT_EQ(DirEndChangeSet(ctx_, commit), 0);
    // After the drop nothing appears; after the commit only the kept title does.
    EXPECT_EQ(SeenFromOutside(ClientHome(), titles), commit ? Names{"tempkept"} : Names{});
    // The dropped round undid Tom's grant, which is why the kept round can make it again.
    EXPECT_EQ(ReadTexts(ctx_, "Tom.lab.eng.CORP", "Security Equals").items,
              commit ? Names{"sales-all.CORP"} : Names{});
  }
  // Ending without an open set is refused.
  EXPECT_EQ(DirEndChangeSet(ctx_, 1), DERR_INVALID_REQUEST);  // none open
  // 999 is not a context, so the call is refused.
  EXPECT_EQ(DirEndChangeSet(999, 1), DERR_INVALID_CONTEXT);
}

TEST_F(ClientTreeTest, AChangeSetLeftOpenAtShutDownKeepsNothing) {
  ASSERT_EQ(DirBeginChangeSet(ctx_), 0);
  ASSERT_EQ(Modify(ctx_, "user1.sales.CORP", chgAddValue, "Title", "TempLost"), 0);
  // Shuts the library down with the set still open.
  ClientCallsTerm(nullptr);
  ASSERT_EQ(ClientCallsInit(nullptr, nullptr), 0);
  // A new context replaces ctx_ after the restart, and TearDown frees it.
  ctx_ = NewContext(cfTypelessNames);
  // The uncommitted title was not kept.
  EXPECT_EQ(ReadTexts(ctx_, "user1.sales.CORP", "Title").items, Names{"Clerk"});
  // A new set starts, so no old one is still open.
  EXPECT_EQ(DirBeginChangeSet(ctx_), 0);  // the old one is gone with its store
  EXPECT_EQ(DirEndChangeSet(ctx_, 1), 0);
}

}  // namespace
