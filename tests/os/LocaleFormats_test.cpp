// The system's date and time formats as the locale has them, with its date
// separator as the placeholder the program fills in.
#include "platform/os/LocaleFormats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "tests/support/CaseNames.h"

// glibc's newlocale keeps the search path it made from LOCPATH and never frees
// it; the tests set LOCPATH, the programs do not.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

namespace {

class LocaleFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("LOCPATH", TARNEL_TEST_LOCPATH, 1); }
  void TearDown() override { unsetenv("LOCPATH"); }
};

struct LocaleCase {
  const char* locale;
  const char* shortDate;
  const char* longTime;
  char separator;
};

class InstalledLocale : public LocaleFormatsTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(InstalledLocale, GivesItsFormatsWithThePlaceholder) {
  const LocaleCase& c = GetParam();
  const auto formats = LocaleDateTimeFormats(c.locale);
  ASSERT_TRUE(formats.has_value()) << c.locale << " is not in " << TARNEL_TEST_LOCPATH;
  EXPECT_EQ(formats->shortDate, c.shortDate);
  EXPECT_EQ(formats->longTime, c.longTime);
  EXPECT_EQ(formats->dateSeparator, c.separator);
}

INSTANTIATE_TEST_SUITE_P(Locales, InstalledLocale,
    ::testing::Values(LocaleCase{"de_DE.UTF-8", "%d/%m/%Y", "%T", '.'},
                      LocaleCase{"en_US.UTF-8", "%m/%d/%Y", "%r", '/'}),
                         CaseNamedBy(&LocaleCase::locale));

TEST_F(LocaleFormatsTest, CLocaleAndUnknownOnesGiveNone) {
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"})
    EXPECT_FALSE(LocaleDateTimeFormats(name).has_value()) << name;
}

TEST(DateSeparator, FillsEveryPlaceholder) {
  const char before = DateSeparator();
  SetDateSeparator('-');
  EXPECT_EQ(WithDateSeparator("%d/%m/%Y %H:%M:%S"), "%d-%m-%Y %H:%M:%S");
  SetDateSeparator(before);
}

// Read from the environment once, in a process of its own so that nothing
// read the formats before.
TEST(SystemDateTimeFormats, FollowTheEnvironmentOrFallBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LOCPATH", TARNEL_TEST_LOCPATH, 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        const DateTimeFormats& f = SystemDateTimeFormats();
        std::exit(f.shortDate == "%d/%m/%Y" && f.longTime == "%T" && DateSeparator() == '.' ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "C", 1);
        const DateTimeFormats& f = SystemDateTimeFormats();
        std::exit(f.shortDate == "%Y/%m/%d" && f.longTime == "%H:%M:%S" && DateSeparator() == '-' ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
