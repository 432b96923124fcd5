/*
 * Exercises the filter parser. Each case loads text into a FilterParseState and runs a
 * FilterParser over an attribute source, a sink that records every token and a front end that
 * records messages and caret requests. Accepted filters are checked by the joined token rendering.
 * Refused ones are checked by their single report, the caret request and the tokens already
 * appended when the parse stopped. Further tests pin the slot and text limits, the nesting limit,
 * slot pointer stability and TypelessName. The last suites rerun the language through
 * DirectoryFilterAttributes on GroupTreeTest's tree.
 */
#include "engine/FilterParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/FilterDirectory.h"
#include "platform/base/StringList.h"
#include "tests/engine/GroupTree.h"
#include "tests/support/CaseNames.h"

namespace {

// A map and schema of our own: a and b are case-ignore strings A and B.
class StubAttributes : public FilterAttributes {
 public:
  // Compares against each filter name with SameText, so the lookup ignores case, and returns the
  // first match. A name that is not listed gives nullopt, which the parser reports as "Unknown
  // attribute: " followed by the name exactly as written, trailing blank included.
  std::optional<std::string> MapName(const std::string& name) override {
    for (const auto& [filterName, dirName] : map)
      if (SameText(filterName, name)) return dirName;
    return std::nullopt;
  }
  // Also matches with SameText, so "Object class" finds "Object Class" even though the std::map
  // key is exact. A directory name that is missing from schema, such as Ghost or the empty name,
  // gives nullopt.
  std::optional<uint32_t> SyntaxOf(const std::string& dirName) override {
    ++syntaxCalls;
    for (const auto& [name, syntax] : schema)
      if (SameText(name, dirName)) return syntax;
    return std::nullopt;
  }

  // Maps filter names to directory names. "a b" also maps to A, which lets a name with an inner
  // blank parse. "empty" maps to an empty directory name, and "long" maps to a 257-character name,
  // one more than the 256 the refusal message names. "ghost" maps to Ghost, which schema lacks.
  std::vector<std::pair<std::string, std::string>> map = {
      {"a", "A"},          {"b", "B"},          {"i", "Int"},      {"flag", "Flag"},
      {"cnt", "Counter"},  {"t", "Time"},       {"objectclass", "Object Class"},
      {"dn", "Dn"},        {"ce", "Exact"},     {"pr", "Printable"}, {"nu", "Numeric"},
      {"tel", "Phone"},    {"photo", "Photo"},  {"ghost", "Ghost"},  {"a b", "A"},
      {"empty", ""},       {"long", std::string(257, 'L')},
  };
  // Maps directory names to syntaxes. Photo is present with octet-string syntax, so a value
  // comparison on it is refused as an unsupported attribute type, not as unknown.
  std::map<std::string, uint32_t> schema = {
      {"A", SYN_CI_STRING},    {"B", SYN_CI_STRING},     {"Int", SYN_INTEGER},
      {"Flag", SYN_BOOLEAN},   {"Counter", SYN_COUNTER}, {"Time", SYN_TIME},
      {"Object Class", SYN_CLASS_NAME}, {"Dn", SYN_DIST_NAME}, {"Exact", SYN_CE_STRING},
      {"Printable", SYN_PR_STRING}, {"Numeric", SYN_NU_STRING}, {"Phone", SYN_TEL_NUMBER},
      {"Photo", SYN_OCTET_STRING},
  };
  int syntaxCalls = 0;
};

// Lists the syntaxes whose ftValue operand the tests read as a 4-byte int32 instead of text.
// Boolean belongs here because its slot holds -1 for true and 0 for false.
bool IsNumberSyntax(uint32_t s) { return s == SYN_INTEGER || s == SYN_COUNTER || s == SYN_TIME || s == SYN_BOOLEAN; }

// Renders every token as a short word; operands are read from the slot the
// token points to, at the moment the token is appended.
class RecordingSink : public FilterTokenSink {
 public:
  // Keeps the raw operand pointer next to the rendering taken at append time, so a later check can
  // read the slot again and compare.
  void AddToken(uint16_t token, const void* value, uint32_t syntax) override {
    pointers.push_back(value);
    tokens.push_back(Render(token, value, syntax));
  }
  // Joins the renderings with commas and gives "" when nothing was appended, which is what the
  // report cases expect for a parse that stopped before any token.
  std::string Joined() const {
    std::string out;
    for (const auto& t : tokens) out += (out.empty() ? "" : ",") + t;
    return out;
  }
  // Structural tokens render as their symbol. Names and values get "/" plus the syntax, for
  // example ftAttrName "A" with syntax 3 gives "name:A/3". An unexpected token renders as "token"
  // plus its number, so it shows in a failure instead of vanishing.
  static std::string Render(uint16_t token, const void* value, uint32_t syntax) {
    const std::string tail = "/" + std::to_string(syntax);
    switch (token) {
      case ftOr: return "or";
      case ftAnd: return "and";
      case ftNot: return "not";
      case ftOpen: return "(";
      case ftClose: return ")";
      case ftEqual: return "=";
      case ftGreaterOrEqual: return ">=";
      case ftLessOrEqual: return "<=";
      case ftApprox: return "~=";
      case ftPresent: return "present";
      // The operand is read as a NUL-terminated string.
      case ftAttrName: return "name:" + std::string(static_cast<const char*>(value)) + tail;
      case ftValue: {
        if (!IsNumberSyntax(syntax)) return "value:" + std::string(static_cast<const char*>(value)) + tail;
        int32_t n = 0;
        // memcpy reads the four bytes without assuming the slot's char buffer is aligned for
        // int32. For example "(i=$1F)" renders "value:#31/8".
        std::memcpy(&n, value, 4);
        return "value:#" + std::to_string(n) + tail;
      }
      default: return "token" + std::to_string(token);
    }
  }
  std::vector<std::string> tokens;
  std::vector<const void*> pointers;
};

// Records every message and caret request in order, so a test can require exactly one of each.
// UnknownAttributeReport gives the wording shown when a name maps but its syntax lookup finds
// nothing.
class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetFilterCaret(int pos) override { carets.push_back(pos); }
  std::string UnknownAttributeReport() const override { return unknownWording; }
  std::vector<std::string> messages;
  std::vector<int> carets;
  std::string unknownWording = "Unknown attribute";
};

// Bundles one parse's state, stubs and recorders. A fresh instance per test makes the stores and
// recordings start empty.
struct ParseRun {
  FilterParseState state;
  StubAttributes attrs;
  RecordingSink sink;
  RecordingFrontEnd fe;

  // SetText is asserted because it refuses text longer than kFilterTextSize - 1. The parser is a
  // temporary over the four parts, and ParseFilter runs once.
  void Parse(const std::string& filter) {
    ASSERT_TRUE(state.SetText(filter));
    FilterParser(state, attrs, sink, fe).ParseFilter(false);
  }
};

// ---- accepted filters: the tokens they give ------------------------------------

struct TokenCase {
  const char* filter;
  // The expected Joined rendering.
  const char* tokens;
};

class FilterTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FilterTokens, GivesTheTokens) {
  ParseRun run;
  run.Parse(GetParam().filter);
  // The first message, if any, is streamed so a failure shows why the parse stopped.
  EXPECT_FALSE(run.state.Error) << (run.fe.messages.empty() ? "" : run.fe.messages[0]);
  EXPECT_TRUE(run.fe.messages.empty());
  // In the Syntaxes cases booleans accept true and false in any case. Integers accept an optional
  // sign, a leading blank, and hexadecimal after $, x or 0X. A hexadecimal pattern is read as 32
  // bits, so $FFFFFFFF gives -1.
  EXPECT_EQ(run.sink.Joined(), GetParam().tokens);
}

// The outermost & or | emits no brackets, while nested groups and a not operand are wrapped in "("
// and ")". A one-operand & gives just its operand. Blanks around brackets and operators are
// skipped. A value runs to the closing bracket with blanks and ~ : | kept. "=*" alone gives a
// present token, but " *" or "*x" is a value. Text after the outermost bracket is ignored.
INSTANTIATE_TEST_SUITE_P(
    Language, FilterTokens,
    ::testing::Values(
        TokenCase{"(&(a=1)(b=2))", "name:A/3,=,value:1/3,and,name:B/3,=,value:2/3"},
        TokenCase{"(|(a=1)(!(b=2)))", "name:A/3,=,value:1/3,or,not,(,name:B/3,=,value:2/3,)"},
        TokenCase{"(a=*)", "present,name:A/3"},
        TokenCase{"(&(|(a=1)(b=2))(a=3))",
                  "(,name:A/3,=,value:1/3,or,name:B/3,=,value:2/3,),and,name:A/3,=,value:3/3"},
        TokenCase{"(&(a=1))", "name:A/3,=,value:1/3"},
        TokenCase{"(!(&(a=1)(b=2)))", "not,(,name:A/3,=,value:1/3,and,name:B/3,=,value:2/3,)"},
        TokenCase{" ( & (a=1) (b=2) ) ", "name:A/3,=,value:1/3,and,name:B/3,=,value:2/3"},
        TokenCase{"(a~=x)", "name:A/3,~=,value:x/3"},
        TokenCase{"(a>=x)", "name:A/3,>=,value:x/3"},
        TokenCase{"(a<=x)", "name:A/3,<=,value:x/3"},
        TokenCase{"(a=*x)", "name:A/3,=,value:*x/3"},
        TokenCase{"(a= *)", "name:A/3,=,value:*/3"},
        TokenCase{"(a=*-10*)", "name:A/3,=,value:*-10*/3"},
        TokenCase{"(a=first floor )", "name:A/3,=,value:first floor /3"},
        TokenCase{"(a=x~y:z|w)", "name:A/3,=,value:x~y:z|w/3"},
        TokenCase{"(a=1)xyz", "name:A/3,=,value:1/3"},
        TokenCase{"(A=1)", "name:A/3,=,value:1/3"},
        TokenCase{"(a b=1)", "name:A/3,=,value:1/3"},
        TokenCase{"(a=)", "name:A/3,=,value:/3"},
        TokenCase{"(&(objectclass=User)(a=*-10*))",
                  "name:Object Class/20,=,value:User/20,and,name:A/3,=,value:*-10*/3"},
        TokenCase{"(|(&(a=1)(b=2))(!(|(a=3)(b=4))))",
                  "(,name:A/3,=,value:1/3,and,name:B/3,=,value:2/3,),or,"
                  "not,(,name:A/3,=,value:3/3,or,name:B/3,=,value:4/3,)"},
        TokenCase{"(!(!(a=1)))", "not,(,not,(,name:A/3,=,value:1/3,),)"},
        TokenCase{"(&(a=*)(!(b=*)))", "present,name:A/3,and,not,(,present,name:B/3,)"}),
    CaseNamedBy(&TokenCase::filter));

// ---- each accepted syntax: the bytes of ftValue ------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Syntaxes, FilterTokens,
    ::testing::Values(
        TokenCase{"(dn=u1.sales.corp)", "name:Dn/3,=,value:u1.sales.corp/1"},
        TokenCase{"(ce=Exact)", "name:Exact/3,=,value:Exact/2"},
        TokenCase{"(pr=ABC 1)", "name:Printable/3,=,value:ABC 1/4"},
        TokenCase{"(nu=0042)", "name:Numeric/3,=,value:0042/5"},
        TokenCase{"(tel=+49 30 1)", "name:Phone/3,=,value:+49 30 1/10"},
        TokenCase{"(objectclass=Group)", "name:Object Class/20,=,value:Group/20"},
        TokenCase{"(flag=true)", "name:Flag/3,=,value:#-1/7"},
        TokenCase{"(flag=TRUE)", "name:Flag/3,=,value:#-1/7"},
        TokenCase{"(flag=True)", "name:Flag/3,=,value:#-1/7"},
        TokenCase{"(flag=false)", "name:Flag/3,=,value:#0/7"},
        TokenCase{"(i=31)", "name:Int/3,=,value:#31/8"},
        TokenCase{"(i=$1F)", "name:Int/3,=,value:#31/8"},
        TokenCase{"(i=x1f)", "name:Int/3,=,value:#31/8"},
        TokenCase{"(i=0X1F)", "name:Int/3,=,value:#31/8"},
        TokenCase{"(i= -2147483648)", "name:Int/3,=,value:#-2147483648/8"},
        TokenCase{"(i>=+2147483647)", "name:Int/3,>=,value:#2147483647/8"},
        TokenCase{"(i=-$10)", "name:Int/3,=,value:#-16/8"},
        // One number rule with the writers: a hexadecimal 32-bit pattern.
        TokenCase{"(i=$FFFFFFFF)", "name:Int/3,=,value:#-1/8"},
        TokenCase{"(cnt<=7)", "name:Counter/3,<=,value:#7/22"},
        TokenCase{"(t>=1700000000)", "name:Time/3,>=,value:#1700000000/24"},
        TokenCase{"(i=*)", "present,name:Int/3"}),
    CaseNamedBy(&TokenCase::filter));

// Values take ValueStore slots in order, so the boolean is slot 0 and the integer slot 1. True is
// stored as four 0xFF bytes, which is int32 -1, and the integer as its int32 bytes in host order.
// The rest of each kFilterSlotSize slot must stay zero.
TEST(FilterParser, BooleanAndIntegerSlotsHoldExactlyFourBytesThenZeros) {
  ParseRun run;
  run.Parse("(&(flag=true)(i=31))");
  ASSERT_FALSE(run.state.Error);
  ASSERT_EQ(run.state.ValueStore.size(), 2u);
  const FilterSlot& flag = run.state.ValueStore[0];
  const FilterSlot& number = run.state.ValueStore[1];
  EXPECT_EQ(std::string(flag.data(), 4), std::string(4, '\xFF'));
  const int32_t expected = 31;
  EXPECT_EQ(std::memcmp(number.data(), &expected, 4), 0);
  for (size_t i = 4; i < kFilterSlotSize; ++i) {
    EXPECT_EQ(flag[i], '\0');
    EXPECT_EQ(number[i], '\0');
  }
}

// Class-name syntax is chosen from the mapped directory name, compared without case, not from the
// filter name "oc". Both the name token and the value token then carry 20, where other names carry
// 3.
TEST(FilterParser, ObjectClassInAnyCaseGetsClassNameSyntaxOnItsName) {
  ParseRun run;
  run.attrs.map.push_back({"oc", "OBJECT CLASS"});
  run.attrs.schema["OBJECT CLASS"] = SYN_CLASS_NAME;
  run.Parse("(oc=User)");
  EXPECT_EQ(run.sink.Joined(), "name:OBJECT CLASS/20,=,value:User/20");
}

// ---- reports ------------------------------------------------------------------------

struct ReportCase {
  const char* filter;
  const char* report;  // "" for an error without a report
  int caret;           // -1: no caret request
  const char* tokens;  // tokens appended before the parse stopped
};

class FilterReports : public ::testing::TestWithParam<ReportCase> {};

// Every case must set Error. An empty report means no message at all, as for a missing or
// malformed operator. Tokens appended before the stop stay in the sink, since the parser withdraws
// none.
TEST_P(FilterReports, StopsWithTheReport) {
  const ReportCase& c = GetParam();
  ParseRun run;
  run.Parse(c.filter);
  EXPECT_TRUE(run.state.Error);
  if (*c.report) {
    EXPECT_EQ(run.fe.messages, std::vector<std::string>{c.report});
  } else {
    EXPECT_TRUE(run.fe.messages.empty());
  }
  if (c.caret < 0) {
    EXPECT_TRUE(run.fe.carets.empty());
  } else {
    EXPECT_EQ(run.fe.carets, std::vector<int>{c.caret});
  }
  EXPECT_EQ(run.sink.Joined(), c.tokens);
}

// Positions in messages count from 1 and carets from 0, so "a=1" gives position 1 and caret 0, and
// "   " gives position 4 and caret 3. Unknown names are quoted as written, such as "a " or
// "cn:1.2.3.4.5:". A mapped name without a schema entry is reported under its directory name.
// Integer errors quote the value text unchanged. The boolean error shows it lower-cased, so "Yes"
// becomes "yes".
INSTANTIATE_TEST_SUITE_P(
    Errors, FilterReports,
    ::testing::Values(
        ReportCase{"a=1", "( expected at position 1 in filter", 0, ""},
        ReportCase{"", "( expected at position 1 in filter", 0, ""},
        ReportCase{"   ", "( expected at position 4 in filter", 3, ""},
        ReportCase{"(a=1", ") expected at position 5 in filter", 4, "name:A/3,=,value:1/3"},
        ReportCase{"(a=1(", ") expected at position 5 in filter", 5, "name:A/3,=,value:1/3"},
        ReportCase{"(&)", "( expected at position 3 in filter", 2, ""},
        ReportCase{"(&(a=1)x)", "( expected at position 8 in filter", 7, "name:A/3,=,value:1/3,and"},
        ReportCase{"(&(a=1)", ") expected at position 8 in filter", 7, "name:A/3,=,value:1/3"},
        ReportCase{"(!a=1)", "( expected at position 3 in filter", 2, "not,("},
        ReportCase{"(a = 1)", "Unknown attribute: a ", -1, ""},
        ReportCase{"(!(x=1))", "Unknown attribute: x", -1, "not,("},
        ReportCase{"(cn:1.2.3.4.5:=some name)", "Unknown attribute: cn:1.2.3.4.5:", -1, ""},
        ReportCase{"(ghost=1)", "Ghost is unknown attribute", -1, ""},
        ReportCase{"(empty=1)", " is unknown attribute", -1, ""},
        ReportCase{"(photo=1)", "Photo is of an unsupported attribute type", -1, ""},
        ReportCase{"(i=1 )", "1  not an integer value", -1, ""},
        ReportCase{"(i=abc)", "abc not an integer value", -1, ""},
        ReportCase{"(i=)", " not an integer value", -1, ""},
        ReportCase{"(i=$)", "$ not an integer value", -1, ""},
        ReportCase{"(i=2147483648)", "2147483648 not an integer value", -1, ""},
        ReportCase{"(i=-2147483649)", "-2147483649 not an integer value", -1, ""},
        ReportCase{"(i=$FFFFFFFFF)", "$FFFFFFFFF not an integer value", -1, ""},
        ReportCase{"(i=1.5)", "1.5 not an integer value", -1, ""},
        ReportCase{"(cnt=x)", "x not an integer value", -1, ""},
        ReportCase{"(t=now)", "now not an integer value", -1, ""},
        ReportCase{"(flag=Yes)", "yes value must be true or false", -1, ""},
        ReportCase{"(flag=true )", "true  value must be true or false", -1, ""},
        ReportCase{"(a)", "", -1, ""},
        ReportCase{"(a=>1)", "", -1, ""},
        ReportCase{"(a==1)", "", -1, ""},
        ReportCase{"(a~1)", "", -1, ""},
        ReportCase{"(&(a=1)(b))", "", -1, "name:A/3,=,value:1/3,and"}),
    CaseNamedBy(&ReportCase::filter));

TEST(FilterParser, AttributeNameLongerThanItsSlotIsRefused) {
  ParseRun run;
  // The 257-character directory name is refused before any token is appended, and the message
  // quotes the whole name.
  run.Parse("(long=1)");
  EXPECT_TRUE(run.state.Error);
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"Attribute name longer than 256 characters: " + std::string(257, 'L')});
  EXPECT_TRUE(run.sink.tokens.empty());
}

TEST(FilterParser, ValueOfExactly256CharactersFillsItsSlot) {
  ParseRun run;
  const std::string value(256, 'v');
  // 256 characters is the longest value accepted. The slot then holds them with a terminating NUL
  // at index 256.
  run.Parse("(a=" + value + ")");
  ASSERT_FALSE(run.state.Error);
  ASSERT_EQ(run.state.ValueStore.size(), 1u);
  EXPECT_EQ(std::string(run.state.ValueStore[0].data()), value);
  EXPECT_EQ(run.state.ValueStore[0][256], '\0');
}

TEST(FilterParser, ValueLongerThanItsSlotIsRefusedWithItsPosition) {
  ParseRun run;
  // Position 4 is the value's first character after "(a=", counted from 1. The sink stays empty,
  // so the length is checked before even the name token is appended.
  run.Parse("(a=" + std::string(257, 'v') + ")");
  EXPECT_TRUE(run.state.Error);
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"Value longer than 256 characters at position 4 in filter"});
  EXPECT_TRUE(run.sink.tokens.empty());
}

TEST(FilterParser, TextOfTheLongestLengthIsAcceptedAndOneMoreRefused) {
  FilterParseState state;
  // A 5-character filter padded with blanks to exactly kFilterTextSize - 1 characters. SetText
  // accepts it and refuses one more character.
  const std::string longest = "(a=1)" + std::string(kFilterTextSize - 1 - 5, ' ');
  EXPECT_TRUE(state.SetText(longest));
  EXPECT_EQ(state.TextLength(), static_cast<int32_t>(kFilterTextSize - 1));
  EXPECT_FALSE(state.SetText(longest + " "));
}

TEST(FilterParser, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  std::string filter;
  // 5000 levels of "(!" would recurse 5000 times. The parser stops at kMaxFilterDepth instead,
  // with one report. Each level uses two characters, so the reported 1-based position 2 *
  // kMaxFilterDepth + 1 is the bracket that would open the next level.
  for (int i = 0; i < 5000; ++i) filter += "(!";
  ParseRun run;
  run.Parse(filter);
  EXPECT_TRUE(run.state.Error);
  ASSERT_EQ(run.fe.messages.size(), 1u);
  EXPECT_EQ(run.fe.messages[0],
            "Filter nested too deeply at position " + std::to_string(2 * kMaxFilterDepth + 1) + " in filter");
}

TEST(FilterParser, PositionsCountFromOneAndCaretStopsAtTheEndOfTheText) {
  ParseRun run;
  // The text has 12 characters. Position 13 is one past its end, and the caret stops at 12, the
  // end of the text.
  run.Parse("(&(a=1)(b=2)");
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{") expected at position 13 in filter"});
  EXPECT_EQ(run.fe.carets, std::vector<int>{12});
}

TEST(FilterParser, CaretGoesJustAfterTheCharacterFoundInsteadOfTheBracket) {
  ParseRun run;
  // The value "1" ends at the "(" at index 4. The caret goes to 5, just after that character,
  // while the report still names position 5.
  run.Parse("(a=1(b=2))");
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{") expected at position 5 in filter"});
  EXPECT_EQ(run.fe.carets, std::vector<int>{5});
}

// ---- the schema test of GetAttrSyntax ---------------------------------------------

TEST(FilterParser, PresenceOnANameTheDirectoryLacksReportsAndStillAppendsItsTokens) {
  // Presence needs only a mapped name. Ghost lacks a schema entry, so the front end's
  // unknown-attribute wording is shown, but Error stays false and the tokens go out with syntax 3.
  ParseRun run;
  run.Parse("(ghost=*)");
  EXPECT_FALSE(run.state.Error);
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"Unknown attribute"});
  EXPECT_EQ(run.sink.Joined(), "present,name:Ghost/3");
}

TEST(FilterParser, UnknownAttributeWordingComesFromTheFrontEnd) {
  // The shown wording is taken from UnknownAttributeReport unchanged, and parsing goes on to the
  // next operand.
  ParseRun run;
  run.fe.unknownWording = "UNknown attribute";
  run.Parse("(&(ghost=*)(a=1))");
  EXPECT_FALSE(run.state.Error);
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"UNknown attribute"});
  EXPECT_EQ(run.sink.Joined(), "present,name:Ghost/3,and,name:A/3,=,value:1/3");
}

// GetAttrSyntax gives the syntax carried by name tokens: 20 for the class-name attribute in any
// case, and 3 for everything else. That includes Int, whose schema syntax is integer, and a name
// the schema lacks. Only the missing name shows a message.
TEST(FilterParser, GetAttrSyntaxNeverSetsError) {
  ParseRun run;
  FilterParser parser(run.state, run.attrs, run.sink, run.fe);
  EXPECT_EQ(parser.GetAttrSyntax("Object class"), 20);
  EXPECT_EQ(parser.GetAttrSyntax("Int"), 3);
  EXPECT_EQ(parser.GetAttrSyntax("Nowhere"), 3);
  EXPECT_FALSE(run.state.Error);
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"Unknown attribute"});
}

// ---- the stores ----------------------------------------------------------------

TEST(FilterParser, SlotsHandedToTheFilterStayPutWhileMoreAreTaken) {
  // Slots are handed to the sink as raw pointers, so taking more slots must not move earlier ones.
  // 600 values make the store take many slots.
  std::string filter = "(|";
  for (int i = 0; i < 600; ++i) filter += "(a=value" + std::to_string(i) + ")";
  filter += ")";
  ParseRun run;
  run.Parse(filter);
  ASSERT_FALSE(run.state.Error);
  ASSERT_EQ(run.state.ValueStore.size(), 600u);
  // Every pointer handed out still shows the text it showed when appended.
  for (size_t t = 0; t < run.sink.tokens.size(); ++t) {
    // Tokens passed without an operand pointer are skipped.
    if (run.sink.pointers[t] == nullptr) continue;
    const std::string& rendered = run.sink.tokens[t];
    const std::string now(static_cast<const char*>(run.sink.pointers[t]));
    // A rendering holds ":" + text + "/" for the text the slot had at append time. Finding the
    // slot's current text there shows the slot still holds the same text.
    EXPECT_NE(rendered.find(":" + now + "/"), std::string::npos) << rendered;
  }
  // ClearStores empties both the name store and the value store.
  run.state.ClearStores();
  EXPECT_TRUE(run.state.NameStore.empty());
  EXPECT_TRUE(run.state.ValueStore.empty());
}

TEST(FilterParser, ErrorSetBeforehandMakesEveryRoutineReturnAtOnce) {
  ParseRun run;
  ASSERT_TRUE(run.state.SetText("(a=1)"));
  // Error is set after SetText, so the parse starts with the flag already raised. The parse then
  // appends nothing, shows nothing and leaves Pos at 0.
  run.state.Error = true;
  FilterParser(run.state, run.attrs, run.sink, run.fe).ParseFilter(false);
  EXPECT_TRUE(run.sink.tokens.empty());
  EXPECT_TRUE(run.fe.messages.empty());
  EXPECT_EQ(run.state.Pos, 0);
}

TEST(FilterParser, StopsJustAfterTheOutermostBracket) {
  ParseRun run;
  // Pos ends just past the outermost ")". "  (a=1)" is 7 characters, so Pos is 7, and the second
  // group is left unread.
  run.Parse("  (a=1)  (b=2)");
  EXPECT_FALSE(run.state.Error);
  EXPECT_EQ(run.state.Pos, 7);
}

TEST(FilterParser, ReadsTheFilterOnlyUpToAnEmbeddedNul) {
  ParseRun run;
  // The NUL at index 4 ends the text as far as the parser reads, so the ")" after it is unseen.
  // The report is then the same as for "(a=1".
  run.Parse(std::string("(a=1\0)", 6));
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{") expected at position 5 in filter"});
}

TEST(FilterParser, TabIsNoBlank) {
  ParseRun run;
  // Only the space is skipped as a blank. A leading tab fails the opening-bracket check at
  // position 1.
  run.Parse("\t(a=1)");
  EXPECT_EQ(run.fe.messages, std::vector<std::string>{"( expected at position 1 in filter"});
}

TEST(FilterParser, TokenSinkErrorLeavesTheParser) {
  struct ThrowingSink : FilterTokenSink {
    // An exception from the sink leaves ParseFilter uncaught, and no message is shown.
    void AddToken(uint16_t, const void*, uint32_t) override { throw std::runtime_error("refused"); }
  } sink;
  ParseRun run;
  ASSERT_TRUE(run.state.SetText("(a=1)"));
  FilterParser parser(run.state, run.attrs, sink, run.fe);
  EXPECT_THROW(parser.ParseFilter(false), std::runtime_error);
  EXPECT_TRUE(run.fe.messages.empty());
}

// ---- numbers and names ------------------------------------------------------------

TEST(TypelessName, DropsTheTypeOfEveryPart) {
  // Each dot-separated part loses its text up to its first "=", so "cn=a=b" keeps "a=b". An
  // escaped dot stays inside its part. The remaining cases pin the exact output for untyped parts
  // and empty input.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ou=sales.o=corp", "sales.corp"},
      {"t=DEMO_TREE", "DEMO_TREE"},
      {"cn=a=b.o=corp", "a=b.corp"},
      {"a.ou=b", "b"},
      {"ou=a.b", "a."},
      {"", ""},
      {"ou=", ""},
      {"ou=a\\.b.o=corp", "a\\.b.corp"},
  };
  // The typed input is streamed so a failure names its case.
  for (const auto& [typed, typeless] : cases) EXPECT_EQ(TypelessName(typed), typeless) << typed;
}

// ---- the same language over the embedded directory's map and schema ---------------------

// The attribute map of the demo tree (mappings.dat, then the schema) with a
// and b in front for CN and Surname, and one line whose directory name the
// schema lacks. Every comparison is read through DirectoryFilterAttributes.
struct DirectoryCase {
  const char* filter;
  const char* report;  // "" for none
  int caret;           // -1: no caret request
  // Kept apart from report because "(ghost=*)" shows a message yet still succeeds.
  bool error;
  const char* tokens;
};

class DirectoryFilters : public GroupTreeTest, public ::testing::WithParamInterface<DirectoryCase> {};

// The three lines are added before DirectoryFilterAttributes is built over state_, so every case
// parses with them.
TEST_P(DirectoryFilters, ParseThroughTheMapAndTheSchema) {
  const DirectoryCase& c = GetParam();
  AddToAttributeMap("ghost=Ghost Attribute");
  AddToAttributeMap("b=Surname");
  AddToAttributeMap("a=CN");
  FilterParseState state;
  DirectoryFilterAttributes attrs(state_);
  RecordingSink sink;
  RecordingFrontEnd fe;
  ASSERT_TRUE(state.SetText(c.filter));
  FilterParser(state, attrs, sink, fe).ParseFilter(false);
  EXPECT_EQ(state.Error, c.error);
  // An empty report means no message is expected.
  EXPECT_EQ(fe.messages, *c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
  EXPECT_EQ(fe.carets, c.caret < 0 ? std::vector<int>{} : std::vector<int>{c.caret});
  EXPECT_EQ(sink.Joined(), c.tokens);
}

constexpr int kNoCaret = -1;

// This is the same language through the demo tree's map and schema. givenName and sn come from
// that map. "(a=1 )" is accepted here because CN is a string, so the trailing blank stays in the
// value.
INSTANTIATE_TEST_SUITE_P(
    Examples, DirectoryFilters,
    ::testing::Values(
        DirectoryCase{"(&(a=1)(b=2))", "", kNoCaret, false, "name:CN/3,=,value:1/3,and,name:Surname/3,=,value:2/3"},
        DirectoryCase{"(|(a=1)(!(b=2)))", "", kNoCaret, false,
                      "name:CN/3,=,value:1/3,or,not,(,name:Surname/3,=,value:2/3,)"},
        DirectoryCase{"(a=*)", "", kNoCaret, false, "present,name:CN/3"},
        DirectoryCase{"(&(|(a=1)(b=2))(a=3))", "", kNoCaret, false,
                      "(,name:CN/3,=,value:1/3,or,name:Surname/3,=,value:2/3,),and,name:CN/3,=,value:3/3"},
        DirectoryCase{"(&(a=1))", "", kNoCaret, false, "name:CN/3,=,value:1/3"},
        DirectoryCase{"(!(&(a=1)(b=2)))", "", kNoCaret, false,
                      "not,(,name:CN/3,=,value:1/3,and,name:Surname/3,=,value:2/3,)"},
        DirectoryCase{" ( & (a=1) (b=2) ) ", "", kNoCaret, false,
                      "name:CN/3,=,value:1/3,and,name:Surname/3,=,value:2/3"},
        DirectoryCase{"(a~=x)", "", kNoCaret, false, "name:CN/3,~=,value:x/3"},
        DirectoryCase{"(a=*x)", "", kNoCaret, false, "name:CN/3,=,value:*x/3"},
        DirectoryCase{"(a= *)", "", kNoCaret, false, "name:CN/3,=,value:*/3"},
        DirectoryCase{"(a=1)xyz", "", kNoCaret, false, "name:CN/3,=,value:1/3"},
        DirectoryCase{"(a=1 )", "", kNoCaret, false, "name:CN/3,=,value:1 /3"},
        DirectoryCase{"(&(objectclass=User)(cn=*-10*))", "", kNoCaret, false,
                      "name:Object Class/20,=,value:User/20,and,name:CN/3,=,value:*-10*/3"},
        DirectoryCase{"(givenName=John)", "", kNoCaret, false, "name:Given Name/3,=,value:John/3"},
        DirectoryCase{"(sn=Doe)", "", kNoCaret, false, "name:Surname/3,=,value:Doe/3"}),
    CaseNamedBy(&DirectoryCase::filter));

// Each accepted syntax appears once through a real attribute, with the same renderings as the
// stub. Member's value carries 1. Login Disabled gives -1 or 0, and $1F gives 31. "(photo=*)"
// passes because a presence test does not check the syntax for a value.
INSTANTIATE_TEST_SUITE_P(
    AcceptedSyntaxes, DirectoryFilters,
    ::testing::Values(
        DirectoryCase{"(member=jdoe.sales.corp)", "", kNoCaret, false, "name:Member/3,=,value:jdoe.sales.corp/1"},
        DirectoryCase{"(unixhome=/home/x)", "", kNoCaret, false, "name:Unix Home/3,=,value:/home/x/2"},
        DirectoryCase{"(title=Clerk)", "", kNoCaret, false, "name:Title/3,=,value:Clerk/3"},
        DirectoryCase{"(serialnumber=SN-1)", "", kNoCaret, false, "name:Serial Number/3,=,value:SN-1/4"},
        DirectoryCase{"(numericid=42)", "", kNoCaret, false, "name:Numeric ID/3,=,value:42/5"},
        DirectoryCase{"(logindisabled=True)", "", kNoCaret, false, "name:Login Disabled/3,=,value:#-1/7"},
        DirectoryCase{"(logindisabled=FALSE)", "", kNoCaret, false, "name:Login Disabled/3,=,value:#0/7"},
        DirectoryCase{"(logingracelimit=$1F)", "", kNoCaret, false, "name:Login Grace Limit/3,=,value:#31/8"},
        DirectoryCase{"(tel=+31 20)", "", kNoCaret, false, "name:Telephone Number/3,=,value:+31 20/10"},
        DirectoryCase{"(objectclass=Group)", "", kNoCaret, false, "name:Object Class/20,=,value:Group/20"},
        DirectoryCase{"(revisioncount<=7)", "", kNoCaret, false, "name:Revision Count/3,<=,value:#7/22"},
        DirectoryCase{"(logintime>=1800000000)", "", kNoCaret, false, "name:Login Time/3,>=,value:#1800000000/24"},
        DirectoryCase{"(photo=*)", "", kNoCaret, false, "present,name:Photo/3"}),
    CaseNamedBy(&DirectoryCase::filter));

// Each attribute here has a schema syntax the parser does not take. It is refused under its
// directory name before any token, with no caret request. Login Intruder Reset Interval is refused
// even with the integer-looking value 1, so the check follows the syntax, not the text.
INSTANTIATE_TEST_SUITE_P(
    RefusedSyntaxes, DirectoryFilters,
    ::testing::Values(
        DirectoryCase{"(unknown=x)", "Unknown is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(language=x)", "Language is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(photo=x)", "Photo is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(facsimiletelephonenumber=x)",
                      "Facsimile Telephone Number is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(networkaddress=x)", "Network Address is of an unsupported attribute type", kNoCaret, true,
                      ""},
        DirectoryCase{"(loginallowedtimemap=x)", "Login Allowed Time Map is of an unsupported attribute type",
                      kNoCaret, true, ""},
        DirectoryCase{"(emailaddress=x)", "EMail Address is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(homedirectory=x)", "Home Directory is of an unsupported attribute type", kNoCaret, true,
                      ""},
        DirectoryCase{"(replica=x)", "Replica is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(acl=x)", "ACL is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(postaladdress=x)", "Postal Address is of an unsupported attribute type", kNoCaret, true,
                      ""},
        DirectoryCase{"(revision=x)", "Revision is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(loginscript=x)", "Login Script is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(backlink=x)", "Back Link is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(typednametest=x)", "Typed Name Test is of an unsupported attribute type", kNoCaret, true,
                      ""},
        DirectoryCase{"(hold=x)", "Hold is of an unsupported attribute type", kNoCaret, true, ""},
        DirectoryCase{"(loginintruderresetinterval=1)",
                      "Login Intruder Reset Interval is of an unsupported attribute type", kNoCaret, true, ""}),
    CaseNamedBy(&DirectoryCase::filter));

// "(|(a=1) (b=2)x)" shows a second "or" appended before the "x" is found where "(" was expected.
// "(!(a=1)(b=2))" expects ")" after the single operand of not. "Given Name" is unknown because the
// map is keyed on filter names, not directory names.
INSTANTIATE_TEST_SUITE_P(
    Reports, DirectoryFilters,
    ::testing::Values(
        DirectoryCase{"a=1", "( expected at position 1 in filter", 0, true, ""},
        DirectoryCase{"(a=1", ") expected at position 5 in filter", 4, true, "name:CN/3,=,value:1/3"},
        DirectoryCase{"(&)", "( expected at position 3 in filter", 2, true, ""},
        DirectoryCase{"(|(a=1) (b=2)x)", "( expected at position 14 in filter", 13, true,
                      "name:CN/3,=,value:1/3,or,name:Surname/3,=,value:2/3,or"},
        DirectoryCase{"(!(a=1)(b=2))", ") expected at position 8 in filter", 8, true, "not,(,name:CN/3,=,value:1/3,)"},
        DirectoryCase{"(a = 1)", "Unknown attribute: a ", kNoCaret, true, ""},
        DirectoryCase{"(Given Name=John)", "Unknown attribute: Given Name", kNoCaret, true, ""},
        DirectoryCase{"(!(x=1))", "Unknown attribute: x", kNoCaret, true, "not,("},
        DirectoryCase{"(cn:1.2.3.4.5:=some name)", "Unknown attribute: cn:1.2.3.4.5:", kNoCaret, true, ""},
        DirectoryCase{"(ghost=1)", "Ghost Attribute is unknown attribute", kNoCaret, true, ""},
        DirectoryCase{"(ghost=*)", "Unknown attribute", kNoCaret, false, "present,name:Ghost Attribute/3"},
        DirectoryCase{"(logingracelimit=1 )", "1  not an integer value", kNoCaret, true, ""},
        DirectoryCase{"(revisioncount=many)", "many not an integer value", kNoCaret, true, ""},
        DirectoryCase{"(logintime=2147483648)", "2147483648 not an integer value", kNoCaret, true, ""},
        DirectoryCase{"(logindisabled=Yes)", "yes value must be true or false", kNoCaret, true, ""},
        DirectoryCase{"(a)", "", kNoCaret, true, ""},
        DirectoryCase{"(a=<1)", "", kNoCaret, true, ""}),
    CaseNamedBy(&DirectoryCase::filter));

// IndexAttributeMap runs again after the map is reset. With no map, no filter name maps, so even
// "cn" is reported as unknown with its name as written.
TEST_F(GroupTreeTest, AnAbsentMapFindsNoAttribute) {
  state_.AttrMap.reset();
  IndexAttributeMap(state_);
  FilterParseState state;
  DirectoryFilterAttributes attrs(state_);
  RecordingSink sink;
  RecordingFrontEnd fe;
  ASSERT_TRUE(state.SetText("(cn=x)"));
  FilterParser(state, attrs, sink, fe).ParseFilter(false);
  EXPECT_TRUE(state.Error);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Unknown attribute: cn"});
}

}  // namespace
