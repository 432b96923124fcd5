// Administration of the client home: passwords and logins, trees, objects
// shown as text, mapped volumes and the home itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Store.h"
#include "platform/client/Workstation.h"
#include "tests/support/ClientHome.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// LDIF for tree CORP: a container, two users, a group listing joe as member, an alias for joe, and
// a user with login disabled. joe carries multi-valued, binary, numeric and DN-valued attributes
// for the show test.
constexpr const char* kCorp =
    "dn: o=CORP\nobjectClass: organization\n\n"
    "dn: ou=Sales,o=CORP\nobjectClass: organizationalUnit\n\n"
    "dn: cn=admin,o=CORP\nobjectClass: inetOrgPerson\nsn: Admin\n\n"
    "dn: cn=joe,ou=Sales,o=CORP\nobjectClass: inetOrgPerson\nsn: Doe\ntitle: Clerk\ntitle: Buyer\n"
    "givenName: Joe\nphoto:: AAH/\nloginGraceLimit: 6\nseeAlso: cn=admin,o=CORP\n"
    "groupMembership: cn=staff,ou=Sales,o=CORP\n\n"
    "dn: cn=staff,ou=Sales,o=CORP\nobjectClass: groupOfNames\nmember: cn=joe,ou=Sales,o=CORP\n\n"
    "dn: cn=jo,o=CORP\nobjectClass: alias\naliasedObjectName: cn=joe,ou=Sales,o=CORP\n\n"
    "dn: cn=off,o=CORP\nobjectClass: inetOrgPerson\nsn: Off\nloginDisabled: TRUE\n\n";

class AdminTest : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    // Stops the test if the import failed.
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kCorp));
  }
  // The code of the AdminError that body throws; 1 when it throws none.
  template <class F>
  static int32_t CodeOf(F body) {
    // An exception of any other type propagates and fails the test.
    try {
      body();
    } catch (const dirclient::AdminError& e) {
      return e.Code();
    }
    return 1;
  }
  // Linear search by exact name, case included; nullptr when no tree has that name.
  static const dirclient::TreeStatus* Find(const std::vector<dirclient::TreeStatus>& trees,
                                           const std::string& name) {
    for (const auto& t : trees)
      if (t.name == name) return &t;
    return nullptr;
  }
  static std::string LoggedInAs(const std::string& tree) {
    auto trees = dirclient::ListTrees();
    const dirclient::TreeStatus* t = Find(trees, tree);
    // "(no tree)" keeps a missing tree apart from a tree with no login, which gives an empty name.
    return t ? t->loggedInAs : "(no tree)";
  }
  // The stored password hash of an object, read past the library.
  std::string StoredHash(const std::string& dottedName) {
    dirclient::TreeStore store(dirclient::TreeStore::PathFor(ClientHome(), "CORP"), "CORP", false);
    std::vector<std::string> parts;
    std::string rest = dottedName;
    // Cuts the dotted name at each dot, leaf first, into the parts Resolve takes.
    for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1))
      parts.push_back(rest.substr(0, dot));
    parts.push_back(rest);
    auto values = store.Values(store.Resolve(parts), "Password Hash");
    // Empty when the object has no hash value or its first value holds no text.
    return values.empty() || values[0].value.texts.empty() ? "" : values[0].value.texts[0];
  }
};

// ---- passwords and logins ---------------------------------------------------------

TEST_F(AdminTest, LoginChecksThePasswordAndRecordsTheUser) {
  dirclient::SetPassword("CORP", "admin.CORP", "right");
  // A wrong or empty password fails authentication and records no login.
  EXPECT_EQ(CodeOf([] { dirclient::Login("CORP", "admin.CORP", "wrong"); }), DERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(CodeOf([] { dirclient::Login("CORP", "admin.CORP", ""); }), DERR_FAILED_AUTHENTICATION);
  EXPECT_EQ(LoggedInAs("CORP"), "");
  // The user given dotted, as a comma DN, typed with dots or with a leading dot is each recorded
  // in the same typeless dotted form.
  for (const char* name : {"admin.CORP", "cn=admin,o=CORP", "CN=admin.O=CORP", ".admin.CORP"}) {
    dirclient::Logout("CORP");
    dirclient::Login("CORP", name, "right");
    EXPECT_EQ(LoggedInAs("CORP"), "admin.CORP") << name;
  }
  // The library sees the login at once.
  TDirContext ctx = 0;
  ASSERT_EQ(DirContextCreate(&ctx), 0);
  ASSERT_EQ(DirContextSetKey(ctx, ckTreeName, "CORP"), 0);
  char name[kMaxDN + 1] = {};
  // Typeless names make DirGetLoginName return admin.CORP rather than a typed form.
  uint32_t flags = cfTypelessNames;
  ASSERT_EQ(DirContextSetKey(ctx, ckFlags, &flags), 0);
  EXPECT_EQ(DirGetLoginName(ctx, name), 0);
  EXPECT_STREQ(name, "admin.CORP");
  DirContextFree(ctx);
}

TEST_F(AdminTest, PasswordsAreSaltedHashesWithTheHomesIterationCount) {
  // Three iterations, which the stored hash must carry after the algorithm name.
  dirclient::SetHashIterations(3);
  dirclient::SetPassword("CORP", "admin.CORP", "same");
  const std::string first = StoredHash("admin.CORP");
  dirclient::SetPassword("CORP", "admin.CORP", "same");
  const std::string second = StoredHash("admin.CORP");
  EXPECT_EQ(first.rfind("pbkdf2-sha256$3$", 0), 0u) << first;
  // Setting the same password twice stores two different hashes.
  EXPECT_NE(first, second) << "no fresh salt";
  // The password text does not appear in the hash.
  EXPECT_EQ(second.find("same"), std::string::npos);
  dirclient::Login("CORP", "admin.CORP", "same");
  // A new password replaces the old one.
  dirclient::SetPassword("CORP", "admin.CORP", "other");
  EXPECT_EQ(CodeOf([] { dirclient::Login("CORP", "admin.CORP", "same"); }), DERR_FAILED_AUTHENTICATION);
  // No line shown for the object mentions the password attribute.
  for (const std::string& line : dirclient::ShowObject("CORP", "admin.CORP"))
    EXPECT_EQ(line.find("Password"), std::string::npos) << line;
}

TEST_F(AdminTest, AnAliasStandsForItsUser) {
  dirclient::SetPassword("CORP", "jo.CORP", "pw");
  // Setting the password through the alias stores it on joe and not on the alias itself.
  EXPECT_NE(StoredHash("joe.Sales.CORP"), "");
  EXPECT_EQ(StoredHash("jo.CORP"), "");
  dirclient::Login("CORP", "jo.CORP", "pw");
  // Logging in through the alias records the user it points to.
  EXPECT_EQ(LoggedInAs("CORP"), "joe.Sales.CORP");
}

struct RefusedCase {
  const char* name;
  void (*run)();
  int32_t code;
};

TEST_F(AdminTest, PasswordsAndLoginsThatAreRefused) {
  dirclient::SetPassword("CORP", "off.CORP", "pw");
  // Each case makes one call and expects its error code. Code 0 means an AdminError whose code is
  // 0; the empty password and both malformed-name cases are refused that way or with a name error.
  const RefusedCase cases[] = {
      {"login without a password set", [] { dirclient::Login("CORP", "joe.Sales.CORP", "x"); },
       DERR_FAILED_AUTHENTICATION},
      {"login disabled", [] { dirclient::Login("CORP", "off.CORP", "pw"); }, DERR_FAILED_AUTHENTICATION},
      {"login of a missing user", [] { dirclient::Login("CORP", "ghost.CORP", "x"); }, DERR_NO_SUCH_ENTRY},
      {"login to a missing tree", [] { dirclient::Login("NOTREE", "admin.CORP", "x"); }, DERR_NO_SUCH_TREE},
      {"password of a missing user", [] { dirclient::SetPassword("CORP", "cn=ghost,o=CORP", "x"); },
       DERR_NO_SUCH_ENTRY},
      {"password of a container", [] { dirclient::SetPassword("CORP", "Sales.CORP", "x"); },
       DERR_NO_SUCH_ENTRY},
      {"empty password", [] { dirclient::SetPassword("CORP", "admin.CORP", ""); }, 0},
      {"malformed name", [] { dirclient::SetPassword("CORP", "a..CORP", "x"); }, DERR_ILLEGAL_DS_NAME},
      {"malformed DN", [] { dirclient::SetPassword("CORP", "cn=,o=CORP", "x"); }, DERR_ILLEGAL_DS_NAME},
  };
  for (const RefusedCase& c : cases) EXPECT_EQ(CodeOf(c.run), c.code) << c.name;
  // None of the refused logins leaves a login recorded.
  EXPECT_EQ(LoggedInAs("CORP"), "");
}

TEST_F(AdminTest, LogoutEndsTheLoginAndIsNoErrorWhenNotLoggedIn) {
  LoginAs("CORP", "admin.CORP", "pw");
  // The tree is matched in any case.
  dirclient::Logout("corp");
  EXPECT_EQ(LoggedInAs("CORP"), "");
  EXPECT_NO_THROW(dirclient::Logout("CORP"));
  // Logging out of a tree that does not exist is an error, unlike logging out while not logged in.
  EXPECT_EQ(CodeOf([] { dirclient::Logout("NOTREE"); }), DERR_NO_SUCH_TREE);
}

// ---- trees ---------------------------------------------------------------------------

TEST_F(AdminTest, TreesAreSortedWithTheirLoginsDefaultAndPreferred) {
  ImportTree("ACME",
             "dn: o=ACME\nobjectClass: organization\n\ndn: cn=boss,o=ACME\nobjectClass: inetOrgPerson\n");
  ImportTree("BETA", "dn: o=BETA\nobjectClass: organization\n");
  // No default set: the first tree logged in to becomes it.
  LoginAs("CORP", "admin.CORP", "pw");
  LoginAs("ACME", "boss.ACME", "pw");
  dirclient::SetPreferredTree("beta");
  // Trees come sorted by name. CORP, the first tree logged in to, is the default, and "beta"
  // matched BETA as the preferred tree.
  auto trees = dirclient::ListTrees();
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0].name, "ACME");
  EXPECT_EQ(trees[1].name, "BETA");
  EXPECT_EQ(trees[2].name, "CORP");
  EXPECT_EQ(trees[0].loggedInAs, "boss.ACME");
  EXPECT_EQ(trees[1].loggedInAs, "");
  EXPECT_TRUE(trees[2].isDefault);
  EXPECT_FALSE(trees[0].isDefault || trees[1].isDefault);
  EXPECT_TRUE(trees[1].isPreferred);
  EXPECT_FALSE(trees[0].isPreferred || trees[2].isPreferred);

  // The tree is matched in any case, and setting a new default clears the old one.
  dirclient::SetDefaultTree("acme");
  trees = dirclient::ListTrees();
  EXPECT_TRUE(trees[0].isDefault);
  EXPECT_FALSE(trees[2].isDefault);
  EXPECT_EQ(CodeOf([] { dirclient::SetDefaultTree("NOTREE"); }), DERR_NO_SUCH_TREE);
  EXPECT_EQ(CodeOf([] { dirclient::SetPreferredTree("NOTREE"); }), DERR_NO_SUCH_TREE);
}

// ---- show ----------------------------------------------------------------------------

TEST_F(AdminTest, ShowListsTheAttributesSortedWithValuesInStoredOrder) {
  // Attributes appear under display names in sorted order, while the values of one attribute keep
  // their stored order, as Title shows. DN values are given as dotted typeless names, and binary
  // values as hex text. The single LDIF object class yields the four classes listed.
  const Lines expected = {
      "Object: joe.Sales.CORP",
      "CN: joe",
      "Given Name: Joe",
      "Group Membership: staff.Sales.CORP",
      "Login Grace Limit: 6",
      "Object Class: User",
      "Object Class: Organizational Person",
      "Object Class: Person",
      "Object Class: Top",
      "Photo: 0001FF",
      "Security Equals: staff.Sales.CORP",  // filled in from the group's member
      "See Also: admin.CORP",
      "Surname: Doe",
      "Title: Clerk",
      "Title: Buyer",
  };
  // Every name form, typed or not and in any case, shows the same object.
  for (const char* name :
       {"joe.Sales.CORP", "cn=joe,ou=Sales,o=CORP", "CN=joe.OU=Sales.O=CORP", "JOE.sales.corp"})
    EXPECT_EQ(dirclient::ShowObject("CORP", name), expected) << name;
  // An alias is shown as itself.
  EXPECT_EQ(dirclient::ShowObject("CORP", "jo.CORP")[1], "Aliased Object Name: joe.Sales.CORP");
}

TEST_F(AdminTest, ShowOfWhatIsNotThereFails) {
  EXPECT_EQ(CodeOf([] { dirclient::ShowObject("CORP", "nobody.CORP"); }), DERR_NO_SUCH_ENTRY);
  EXPECT_EQ(CodeOf([] { dirclient::ShowObject("CORP", "cn=nobody,o=CORP"); }), DERR_NO_SUCH_ENTRY);
  // A trailing backslash makes the name malformed.
  EXPECT_EQ(CodeOf([] { dirclient::ShowObject("CORP", "x\\"); }), DERR_ILLEGAL_DS_NAME);
  EXPECT_EQ(CodeOf([] { dirclient::ShowObject("NOTREE", "admin.CORP"); }), DERR_NO_SUCH_TREE);
}

// ---- mapped volumes ----------------------------------------------------------------------

struct UncCase {
  const char* path;
  const char* expected;  // below the DATA folder; nullptr: ""
};

TEST_F(AdminTest, MappedVolumesResolveNetworkPaths) {
  const std::string data = ClientHome() + "/volumes/DATA";
  dirclient::MapVolume(ClientHome() + "/old", "FS1", "DATA", "CORP");
  // Mapping the same server and share again replaces the earlier folder, and the tree is matched
  // in any case.
  dirclient::MapVolume(data, "FS1", "DATA", "corp");  // replaces the first
  dirclient::MapVolume(ClientHome() + "/apps", "FS2", "APPS", "CORP");
  // Server and share match in any case, and either slash kind and doubled separators are accepted.
  // A trailing separator is kept and "." parts drop out. A ".." part, an unknown server or share,
  // a missing share, an empty server, a drive path, a local path and the empty string all resolve
  // to "".
  const UncCase cases[] = {
      {"\\\\FS1\\DATA\\users\\jdoe", "/users/jdoe"},
      {"\\\\fs1\\data\\users\\jdoe", "/users/jdoe"},
      {"//FS1/DATA/users/jdoe", "/users/jdoe"},
      {"\\\\FS1/DATA\\users//jdoe", "/users/jdoe"},
      {"\\\\FS1\\DATA\\users\\jdoe\\", "/users/jdoe/"},
      {"\\\\FS1\\DATA", ""},
      {"\\\\FS1\\DATA\\.\\users", "/users"},
      {"\\\\FS1\\DATA\\..\\secret", nullptr},
      {"\\\\FS1\\OTHER\\users", nullptr},
      {"\\\\FS9\\DATA\\users", nullptr},
      {"\\\\FS1", nullptr},
      {"\\\\\\DATA", nullptr},
      {"C:\\users\\jdoe", nullptr},
      {"/users/jdoe", nullptr},
      {"", nullptr},
  };
  // Expected is the DATA folder plus the tail, or "" when the case gives nullptr.
  for (const UncCase& c : cases)
    EXPECT_EQ(dirclient::ResolveUncPath(c.path), c.expected ? data + c.expected : "") << c.path;
  EXPECT_EQ(dirclient::ResolveUncPath("\\\\fs2\\apps\\x"), ClientHome() + "/apps/x");

  // The library finds the mapping too.
  TConnHandle conn = 0;
  char volPath[kMaxDN + 1] = {};
  // The connection handle ClientParsePath opens for the mapped path is closed right after.
  EXPECT_EQ(ClientParsePath("\\\\FS1\\DATA\\users", &conn, nullptr, volPath), 0);
  EXPECT_EQ(ConnClose(conn), 0);
}

TEST_F(AdminTest, AVolumeNeedsAServerAShareAndATreeOfTheHome) {
  // Only the missing tree has its own code. An empty server, a share containing a backslash or an
  // empty folder is refused with code 0.
  EXPECT_EQ(CodeOf([&] { dirclient::MapVolume(ClientHome(), "FS1", "DATA", "NOTREE"); }), DERR_NO_SUCH_TREE);
  EXPECT_EQ(CodeOf([&] { dirclient::MapVolume(ClientHome(), "", "DATA", "CORP"); }), 0);
  EXPECT_EQ(CodeOf([&] { dirclient::MapVolume(ClientHome(), "FS1", "DA\\TA", "CORP"); }), 0);
  EXPECT_EQ(CodeOf([&] { dirclient::MapVolume("", "FS1", "DATA", "CORP"); }), 0);
  // None of the refused mappings was stored.
  EXPECT_EQ(dirclient::ResolveUncPath("\\\\FS1\\DATA"), "");
}

TEST_F(AdminTest, ARegisteredAddressConnectsToItsTree) {
  dirclient::RegisterAddress("10.0.0.1", "corp");
  TConnHandle conn = 0;
  ASSERT_EQ(ConnOpenByAddress("10.0.0.1", 0, &conn), 0);
  char tree[101] = {};
  // Item 4 comes back as CORP padded with "_" up to kMaxTreeName characters.
  EXPECT_EQ(ConnGetInfo(conn, 4, sizeof tree, tree), 0);
  EXPECT_EQ(std::string(tree), "CORP" + std::string(kMaxTreeName - 4, '_'));
  TConnHandle again = 0;
  // A second open of the same address reports DERR_CONN_EXISTS and hands back the same handle.
  EXPECT_EQ(ConnOpenByAddress("10.0.0.1", 0, &again), DERR_CONN_EXISTS);
  EXPECT_EQ(again, conn);
  EXPECT_EQ(ConnClose(conn), 0);
  // An address that was never registered is an unknown server.
  EXPECT_EQ(ConnOpenByAddress("10.0.0.2", 0, &conn), DERR_SERVER_UNKNOWN);
}

TEST_F(AdminTest, AnAddressNeedsDigitsAndDotsAndATreeOfTheHome) {
  EXPECT_EQ(CodeOf([&] { dirclient::RegisterAddress("10.0.0.1", "NOTREE"); }), DERR_NO_SUCH_TREE);
  // An empty address, a name, an address followed by other text and a 101-character address are
  // each refused with code 0.
  for (const std::string& bad : std::vector<std::string>{"", "fs1", "10.0.0.1; rm", std::string(101, '1')})
    EXPECT_EQ(CodeOf([&] { dirclient::RegisterAddress(bad, "CORP"); }), 0) << bad;
  TConnHandle conn = 0;
  // None of the refused registrations was stored.
  EXPECT_EQ(ConnOpenByAddress("10.0.0.1", 0, &conn), DERR_SERVER_UNKNOWN);
}

// ---- the home ------------------------------------------------------------------------------

TEST_F(AdminTest, InitHomeKeepsAnExistingHomesTrees) {
  // On an existing home, InitHome keeps the trees. On a new path it creates the nested folders and
  // workstation.db.
  dirclient::InitHome(ClientHome());
  EXPECT_NE(Find(dirclient::ListTrees(), "CORP"), nullptr);
  const std::string fresh = ClientHome() + "/sub/home";
  dirclient::InitHome(fresh);
  EXPECT_TRUE(fs::exists(fs::path(fresh) / "workstation.db"));
  // Zero iterations is refused with code 0.
  EXPECT_EQ(CodeOf([] { dirclient::SetHashIterations(0); }), 0);
}

// A store of format 1, whose value index lacks the object, gets the value
// key index when it is opened; a store whose value index holds the object
// (format 3 and 4) needs none. Either way its values are found by key.
TEST_F(AdminTest, OnlyAStoreWhoseValueIndexLacksTheObjectGetsTheValueKeyIndex) {
  const std::string path = dirclient::TreeStore::PathFor(ClientHome(), "CORP");
  // True when sqlite_master lists an index named vals_key.
  auto hasKeyIndex = [&] {
    dirclient::Db db(path, false);
    dirclient::Stmt q(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='vals_key'");
    q.Step();
    return q.Int(0) == 1;
  };
  auto titleFound = [&] {
    dirclient::TreeStore store(path, "CORP", false);
    const dirclient::AttrDef* title = store.SchemaOf().Attr("Title");
    dirclient::Value buyer;
    // An empty text from ValueFromText means the conversion succeeded. The value is given in upper
    // case, so the lookup must match the stored "Buyer" regardless of case.
    EXPECT_EQ(dirclient::ValueFromText(title->syntax, "BUYER", buyer), "");
    return store.FindValueRow(store.Resolve({"joe", "Sales", "CORP"}), *title, buyer) != 0;
  };
  EXPECT_TRUE(titleFound());
  EXPECT_FALSE(hasKeyIndex());

  // Recreates vals_norm without the object column, so the store looks like one whose value index
  // lacks the object.
  dirclient::Db(path, false).Exec("DROP INDEX vals_norm; CREATE INDEX vals_norm ON vals(attr, norm)");
  EXPECT_TRUE(titleFound());
  // Opening stores only for reading adds no index.
  EXPECT_FALSE(hasKeyIndex());  // a program that only reads adds nothing
  {
    dirclient::TreeStore store(path, "CORP", false);
    // A committed write transaction is what adds vals_key.
    dirclient::Transaction write(store.Database());
    write.Commit();
  }
  EXPECT_TRUE(hasKeyIndex());
  EXPECT_TRUE(titleFound());
}

TEST_F(AdminTest, ANewHomeAndEveryStoreInItAreTheOwnersAloneWhateverTheUmask) {
  // A permissive umask, so the owner-only modes checked below must come from the library and not
  // from the mask; it is restored once the files exist.
  const mode_t before = umask(022);
  const std::string fresh = ClientHome() + "/private/home";
  dirclient::InitHome(fresh);
  // Points the library at the new home for the import, password and login below; it is pointed
  // back at the end.
  setenv("DIRCLIENT_HOME", fresh.c_str(), 1);
  dirclient::SetHashIterations(1);
  std::istringstream ldif(kCorp);
  dirclient::ImportLdif("CORP", ldif);
  dirclient::SetPassword("CORP", "admin.CORP", "pw");
  dirclient::Login("CORP", "admin.CORP", "pw");
  // An open store has its -wal and -shm files beside it.
  dirclient::TreeStore open(dirclient::TreeStore::PathFor(fresh, "CORP"), "CORP", false);
  // Keeps workstation.db open too, so its -wal and -shm files exist as well.
  dirclient::Workstation openState(fresh, false);
  umask(before);

  // Permission bits only, with the file type left out.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(fresh), fs::perms::owner_all);
  Lines files;
  for (const auto& entry : fs::directory_iterator(fresh)) {
    files.push_back(entry.path().filename().string());
    // Every file in the home, the -wal and -shm files included, is readable and writable by the
    // owner alone.
    EXPECT_EQ(mode(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Lines{"corp.tree", "corp.tree-shm", "corp.tree-wal", "workstation.db",
                          "workstation.db-shm", "workstation.db-wal"}));
  setenv("DIRCLIENT_HOME", ClientHome().c_str(), 1);
}

TEST_F(AdminTest, AHomeThatIsMissingOrNotAClientHomeIsAnError) {
  const std::string home = ClientHome();
  const std::string bare = home + "/bare";
  fs::create_directories(bare);
  // A folder without the client's files is not a home.
  setenv("DIRCLIENT_HOME", bare.c_str(), 1);
  EXPECT_EQ(CodeOf([] { dirclient::ListTrees(); }), DERR_CLIENT_NOT_INIT);
  // ResolveUncPath does not throw here; it returns "".
  EXPECT_EQ(dirclient::ResolveUncPath("\\\\FS1\\DATA\\x"), "");
  unsetenv("DIRCLIENT_HOME");
  // With DIRCLIENT_HOME unset, HomeFolder itself fails.
  EXPECT_EQ(CodeOf([] { dirclient::HomeFolder(); }), DERR_CLIENT_NOT_INIT);
  EXPECT_EQ(CodeOf([] { dirclient::ListTrees(); }), DERR_CLIENT_NOT_INIT);
  setenv("DIRCLIENT_HOME", home.c_str(), 1);
  EXPECT_EQ(dirclient::HomeFolder(), home);
}

}  // namespace
