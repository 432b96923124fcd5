// The token sequences FindObjects builds, recorded on their way into the
// library: this test program is linked with DirFilterAddToken wrapped
// (-Wl,--wrap, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/NWHelper3.h"
#include "tests/directory/CorpTree.h"

namespace {

// One token as it was added: its code, its operand text ("" for none) and syntax.
struct Token {
  uint16_t code;
  std::string operand;
  uint32_t syntax;
  bool operator==(const Token&) const = default;
};

// Every token added during a test, in order; SetUp clears it because the wrapper records into this
// shared list.
std::vector<Token> added;
// Length of the longest text operand seen, letting a test check what reached the library without
// being cut.
size_t longestOperand = 0;

}  // namespace

NWResult RealFilterAddToken(PDirFilter, uint16_t, const void*,
                            uint32_t) __asm__("__real__Z17DirFilterAddTokenP9DirFiltertPKvj");
NWResult WrapFilterAddToken(PDirFilter, uint16_t, const void*,
                            uint32_t) __asm__("__wrap__Z17DirFilterAddTokenP9DirFiltertPKvj");

// The linker routes each DirFilterAddToken call here; the token is recorded, a null operand as "",
// then passed unchanged to the real routine so the search still runs.
NWResult WrapFilterAddToken(PDirFilter filter, uint16_t token, const void* value, uint32_t syntax) {
  const auto* text = static_cast<const char*>(value);
  added.push_back(Token{token, text != nullptr ? text : "", syntax});
  if (text != nullptr) longestOperand = std::max(longestOperand, std::string(text).size());
  return RealFilterAddToken(filter, token, value, syntax);
}

namespace {

class FilterTokensTest : public CorpTreeTest {
 protected:
  void SetUp() override {
    CorpTreeTest::SetUp();
    added.clear();
    longestOperand = 0;
  }
  // Op is an operator token with no operand or syntax; Name is a name operand with the
  // case-insensitive string syntax.
  static Token Op(uint16_t code) { return Token{code, "", 0}; }
  static Token Name(const std::string& operand) { return Token{ftAttrName, operand, SYN_CI_STRING}; }
};

TEST_F(FilterTokensTest, ClassesInBracketsOredThenTheNameMatch) {
  const StringList found = FindObjects(ctx_, "[root]", "ad", StringList{"User", "Alias"}, true);
  EXPECT_EQ(added, (std::vector<Token>{Op(ftOpen), Op(ftBaseClass), Name("User"), Op(ftOr), Op(ftBaseClass),
                                       Name("Alias"), Op(ftClose), Op(ftAnd), Op(ftNameMatch), Name("ad*"),
                                       Op(ftEnd)}));
  EXPECT_EQ(found.Texts(), std::vector<std::string>{"admin.CORP"});
}

TEST_F(FilterTokensTest, OneClassIsBracketedToo) {
  FindObjects(ctx_, "[root]", "al", StringList{"User"}, false);
  EXPECT_EQ(added, (std::vector<Token>{Op(ftOpen), Op(ftBaseClass), Name("User"), Op(ftClose), Op(ftAnd),
                                       Op(ftNameMatch), Name("al"), Op(ftEnd)}));
}

TEST_F(FilterTokensTest, NoClassesAcceptAnyWithoutBrackets) {
  FindObjects(ctx_, "[root]", "s", StringList{}, true);
  // With no classes, a base class of "*" accepts any class.
  EXPECT_EQ(added, (std::vector<Token>{Op(ftBaseClass), Name("*"), Op(ftAnd), Op(ftNameMatch), Name("s*"),
                                       Op(ftEnd)}));
}

TEST_F(FilterTokensTest, PatternOf255WithTheWildcardFillsItsSlot) {
  FindObjects(ctx_, "[root]", std::string(255, 'p'), StringList{}, true);
  // 255 letters plus the appended "*" make 256; index 4 is the name-match operand.
  EXPECT_EQ(longestOperand, 256u);
  EXPECT_EQ(added.at(4), Name(std::string(255, 'p') + "*"));
}

}  // namespace
