/*
 * Builds test input and reads tree files straight through SQLite. BigUnitLdif makes the LDIF text
 * of a large unit and its group. Query runs read-only SQL on a file and flattens each row into one
 * line. HalfMembers runs Query with EXCEPT to compare the three sides of membership kept in the
 * vals table.
 */
#include "tests/e2e/StoreFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>

std::string BigUnitLdif() {
  std::string ldif = "version: 1\n\ndn: ou=Big,o=CORP\nobjectClass: organizationalUnit\nou: Big\n";
  std::string members;
  for (int i = 0; i < kBigUsers; ++i) {
    const std::string cn = "u" + std::to_string(10000 + i);
    ldif += "\ndn: cn=" + cn + ",ou=Big,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn +
            "\nsn: User\ntitle: " + (i % 2 == 0 ? "Manager" : "Clerk") + "\n";
    // Only i % 4 of 0 or 1 joins, so u10000 and u10001 are members and u10002 and u10003 are not;
    // with kBigUsers at 1500 that makes 750 member lines.
    if (i % 4 < 2) members += "member: cn=" + cn + ",ou=Big,o=CORP\n";
  }
  return ldif +
         "\ndn: cn=BigManagers,o=CORP\nobjectClass: groupOfNames\ncn: BigManagers\n"
         "l: q:ldap:///ou=big.o=corp??sub?(title=Manager)\nl: s:0\n" +
         members;
}

Lines Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  Lines rows;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* text = sqlite3_column_text(st, c);
      // A NULL column becomes an empty string and columns are joined by one blank, so a row (7,
      // NULL) reads "7 ".
      row += (c ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

Lines HalfMembers(const std::string& path) {
  // NOT INDEXED makes SQLite scan the table instead of reading through an index.
  const std::string members = "SELECT obj, ref FROM vals NOT INDEXED WHERE attr = 'member'";
  const std::string memberships = "SELECT ref, obj FROM vals NOT INDEXED WHERE attr = 'group membership'";
  const std::string equivalences =
      "SELECT ref, obj FROM vals NOT INDEXED WHERE attr = 'security equals' AND ref IN "
      "(SELECT id FROM objects NOT INDEXED WHERE class_norm = 'group')";
  Lines half;
  // Each of the three queries yields (group, user) pairs: "member" keeps the group in obj and the
  // user in ref, and the other two swap their columns to match. "A EXCEPT B" then gives the pairs
  // of side A that side B lacks.
  for (const auto& [side, one, other] :
       {std::tuple{"member only", members, memberships}, std::tuple{"membership only", memberships, members},
        std::tuple{"no equivalence", members, equivalences},
        std::tuple{"equivalence only", equivalences, members}})
    for (const std::string& pair : Query(path, one + " EXCEPT " + other))
      half.push_back(side + (": " + pair));
  return half;
}
