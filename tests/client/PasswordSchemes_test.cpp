// userPassword values as servers export them: the salted schemes become
// stored hashes that check the right password only; clear text, unsalted and
// malformed values are refused with a reason that shows nothing of the value.
#include "platform/client/PasswordSchemes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/client/Password.h"

namespace {

using dirclient::CheckPassword;
using dirclient::StoredHashOfUserPassword;

// The password that every entry in kAccepted is made from; the refused values reuse it, so the
// last test can check that no reason repeats it.
constexpr const char* kPassword = "Tr0ub4dor&3";

// One userPassword value as another implementation exports it; name goes to SCOPED_TRACE so that a
// failing entry is identified.
struct Accepted {
  const char* name;
  const char* value;  // of kPassword, made by another implementation
};

// The salted SHA forms, one with a lower-case scheme tag, and three PBKDF2 forms: two with
// $-separated fields in different base64 alphabets, one as a single base64 value without
// separators.
const Accepted kAccepted[] = {
    {"ssha", "{SSHA}MLaEELXkaPUHHDM9qTe0B2xoF+QBAgME"},
    {"ssha256 in small letters", "{ssha256}qtqMejIPPAZYzUX47mVaUiDSARnHyGd750Cx1MBsAdVzYWx0c2FsdA=="},
    {"ssha512",
     "{SSHA512}Nba3v6CXeIpi9sOduvMdiYev9ew13XRVpzfctkSMELyY9Gw2KP65wLUfZu7L+7HBDfN1+ykKvBRV/"
     "obscmG1FXNhbHRzYWx0"},
    {"pbkdf2-sha256, adapted base64",
     "{PBKDF2-SHA256}1000$AAECAwQFBgcICQoLDA0ODw$IYXtf1rnpECoNdB9RRSODTmVPKMpF/gcY4MY/.pyIgM"},
    {"pbkdf2-sha512, plain base64",
     "{PBKDF2-SHA512}1000$ZGVmZ2hpamtsbW5vcHFycw==$dxFuOiFeRdtucF8tQOQ5EBFtjdH/"
     "f1LZIpJQpOHpH7zV3Xm3eXuHpAt+mAdykrBxLUKNazhSpUf/NNRazQkwnw=="},
    {"pbkdf2_sha256, binary",
     "{PBKDF2_SHA256}"
     "AAAD6AABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj+"
     "BOAwR/NUjEs6ra0XO5jFbgjKLmSC2rmeeSUypz+JeE/"
     "t2qVCwYD4DSFDJzYzpf+lsgLwXemH54o5NQzMfZ1G1dds4TM6CdwxNXxYUT8dU/"
     "nZeTwd1A8zlDCfVrGMPEXMEH5MaHhTfV7dCocvw5Al/"
     "S1Ing6wm6JIi6zEb3lOV0Yy5gwGt+OyEJJOijHGfnP+NHi4K85kMTs5qdyChveaAv3jR5ARdttxRPyyskqiMfoesqmi7+LFM+"
     "gzeGT6Joe+BsEWIrWpYwm+tSfta6sXvX0mhy6KZ7J+mJBElx64E8Ecxbg1dTw/"
     "UhFFcYw5BGN06gw+AHl8GzygfGRNTn9z+"},
};

// Each value must convert with an empty reason; the stored hash must then accept kPassword and
// reject a password one character off and the empty password.
TEST(PasswordSchemesTest, SaltedHashesBecomeStoredHashesThatCheckTheRightPasswordOnly) {
  for (const Accepted& a : kAccepted) {
    SCOPED_TRACE(a.name);
    std::string reason;
    const std::string stored = StoredHashOfUserPassword(a.value, reason);
    // Converting stops the case here, because checking passwords against an empty stored hash
    // would prove nothing; the reason is printed.
    ASSERT_FALSE(stored.empty()) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(CheckPassword(kPassword, stored)) << stored;
    EXPECT_FALSE(CheckPassword("Tr0ub4dor&4", stored));
    EXPECT_FALSE(CheckPassword("", stored));
  }
}

// Starts from the stored hash of the first accepted value, which is known to check, and alters it
// so that even the right password must fail.
TEST(PasswordSchemesTest, ATamperedStoredHashNeverMatches) {
  std::string reason;
  std::string stored = StoredHashOfUserPassword(kAccepted[0].value, reason);
  ASSERT_TRUE(CheckPassword(kPassword, stored));
  // Cut short, run on, prefixed, first character dropped, then hand-made values with empty fields,
  // a zero iteration count, or a digest name outside the accepted list.
  for (std::string bad : {stored.substr(0, stored.size() - 2), stored + "00", "s" + stored, stored.substr(1),
                          std::string("ssha1$$"), std::string("pbkdf2-sha256$0$00$") + std::string(64, '0'),
                          std::string("pbkdf2-md5$1$00$") + std::string(64, '0')})
    EXPECT_FALSE(CheckPassword(kPassword, bad)) << bad;
}

// A value that must be refused, with a fragment its reason has to contain.
struct Refused {
  const char* value;
  const char* reason;  // part of the reason
};

// No scheme tag, an unclosed brace, unsalted SHA and MD5, {CRYPT}, an unknown scheme, bodies that
// are not base64 or are the wrong length, and PBKDF2 with too many iterations, an empty salt or an
// extra $ field; the empty value counts as clear text.
const Refused kRefused[] = {
    {"Tr0ub4dor&3", "clear-text"},
    {"{CLEARTEXT}Tr0ub4dor&3", "clear-text"},
    {"{Tr0ub4dor&3", "clear-text"},
    {"{SHA}h0Vy56WuaklGamrFeLmK26eMaqY=", "unsalted {SHA}"},
    {"{md5}X03MO1qnZdYdgyfeuILPmQ==", "unsalted {MD5}"},
    {"{CRYPT}$6$Tr0ub4dor&3$abc", "{CRYPT} hashes cannot be checked"},
    {"{Tr0ub4dor}&3", "a scheme that cannot be checked"},
    {"{SSHA}h0Vy56WuaklGamrFeLmK26eMaqY=", "without a salt"},
    {"{SSHA}Tr0ub4dor&3", "not base64"},
    {"{SSHA512}AAAA", "not base64 of a digest"},
    {"{PBKDF2-SHA256}99999999$AAECAwQFBgcICQoLDA0ODw$IYXtf1rnpECoNdB9RRSODTmVPKMpF/gcY4MY/.pyIgM",
     "ITERATIONS"},
    {"{PBKDF2-SHA256}1000$$IYXtf1rnpECoNdB9RRSODTmVPKMpF/gcY4MY/.pyIgM", "ITERATIONS"},
    {"{PBKDF2-SHA256}1000$AAECAwQFBgcICQoLDA0ODw$IYXt$f1rn", "ITERATIONS"},
    {"{PBKDF2-SHA256}1000$AAECAwQFBgcICQoLDA0ODw$AAAA", "impossible length"},
    {"{PBKDF2_SHA256}AAAD6AAB", "not base64 of an iteration count"},
    {"", "clear-text"},
};

// A refusal must return an empty stored hash and a reason holding the expected fragment.
TEST(PasswordSchemesTest, ClearTextUnsaltedAndMalformedValuesAreRefusedWithoutShowingThem) {
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.value);
    std::string reason;
    EXPECT_EQ(StoredHashOfUserPassword(r.value, reason), "");
    EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
    // Fragments of the password and of the base64 bodies above; none may appear in any reason, so
    // a logged refusal does not leak the value.
    for (const char* secret : {"Tr0ub4dor", "h0Vy56", "IYXtf1", "AAECAw", "X03MO1"})
      EXPECT_EQ(reason.find(secret), std::string::npos) << reason;
  }
}

}  // namespace
