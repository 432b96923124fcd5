// dirclient check: what is wrong with a tree's store, in words, and what
// mends it (StoreSurvey.h). The store is looked at, never changed.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/client/AdminHome.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/StoreSurvey.h"

namespace dirclient {

namespace {

// Only a count of exactly 1 takes the singular: 0 gives "0 pages" and 1 gives "1 page".
std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A name found in s.indexes is called an index and any other name a table; kNoBtree stands for
// pages that belong to no table or index.
std::string BtreeName(const StoreSurvey& s, const std::string& name) {
  if (name == kNoBtree) return "of no table or index";
  return (s.indexes.count(name) ? "of the index " : "of the table ") + name;
}

// Covers three cases: a store without checksums, a store with none failing, or failing counts
// listed in failingIn's order, such as "3 of 120 pages fail their checksums: 2 of the table t, 1
// of the index i."
std::string PagesLine(const StoreSurvey& s) {
  const std::string pages = Plural(s.pages, "page", "pages");
  if (!s.summed) return pages + ", without checksums (a store of an earlier format).";
  if (s.failing == 0) return pages + ", each of which holds its checksum.";
  std::string line = std::to_string(s.failing) + " of " + pages + " fail their checksums:";
  bool first = true;
  for (const auto& [name, count] : s.failingIn) {
    line += (first ? " " : ", ") + std::to_string(count) + " " + BtreeName(s, name);
    first = false;
  }
  return line + ".";
}

// Names each btree in foundIn except kNoBtree, but quotes only the first finding; the early return
// keeps front() off an empty list.
std::string FindingsLine(const StoreSurvey& s) {
  const std::string check = "SQLite's full check, the checksums aside";
  if (s.findings.empty()) return check + ": the structure holds, and every index agrees with its table.";
  std::string line = check + ", finds " + Plural(static_cast<int64_t>(s.findings.size()), "problem", "problems");
  std::string where;
  for (const std::string& name : s.foundIn)
    if (name != kNoBtree) where += (where.empty() ? "" : ", ") + name;
  if (!where.empty()) line += " (in " + where + ")";
  return line + "; the first: " + s.findings.front();
}

// CheckTree calls this only when content.count is not 0, and it quotes the first unreadable row
// only.
std::string ContentLine(const StoreSurvey& s) {
  return "Read as the programs read them, " +
         Plural(s.content.count, "row of the tables does not read", "rows of the tables do not read") +
         "; the first: " + s.content.first.front() + ".";
}

// kRestore breaks out to the final return, so the advice to restore from an export also covers any
// value the switch does not list.
std::string NextStep(Mending mending, const std::string& tree) {
  switch (mending) {
    case Mending::kNothing:
      return "Tree " + tree + " is whole.";
    case Mending::kRebuild:
      return "Next: rebuild mends this (dirclient rebuild " + tree + " makes every index anew from the tables).";
    case Mending::kAcceptAsIs:
      return "Next: rebuild with the option accepts pages written by another program (dirclient rebuild "
             "--accept-as-is " +
             tree +
             "), such as an earlier build or the sqlite3 shell; damage that happens to look whole reads the "
             "same, so take them only when such a program wrote them.";
    case Mending::kRestore:
      break;
  }
  return "Next: the tables are damaged: restore from an export (dirclient import NEWTREE FILE, "
         "see \"When a store is damaged\" in the README).";
}

// The files of a rebuild that was killed; the next rebuild removes them.
std::vector<std::string> RebuildLeftovers(const std::string& path) {
  std::vector<std::string> left;
  // The empty suffix looks for the copy itself; the others look for its SQLite side files. lstat
  // counts a symlink as a file of its own.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string name = path + ".rebuild" + suffix;
    struct stat info {};
    // Only the part after the last '/' is kept; with no '/', npos + 1 wraps to 0 and the whole
    // name is kept.
    if (lstat(name.c_str(), &info) == 0) left.push_back(name.substr(name.find_last_of('/') + 1));
  }
  return left;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  return all;
}

}  // namespace

TreeCheck CheckTree(const std::string& tree) {
  return AdminGuarded([&] {
    AdminHome home;
    const std::string path = home.TreeFile(tree);
    TreeCheck check;
    // Leftovers are reported before the store is opened, so they still appear when opening fails.
    const std::vector<std::string> left = RebuildLeftovers(path);
    if (!left.empty())
      check.lines.push_back("Left by a rebuild that did not end: " + Joined(left) +
                            " (the next rebuild removes them; they may also be deleted).");
    const std::string damaged = "the store " + path + " is damaged: ";
    // This is passed false, as a rebuild without --accept-as-is passes it, so a damaged log
    // reaches the catch below and shows up in LastLogDamage.
    LogDamageAccepted noted(false);
    StoreSurvey survey;
    try {
      // Pages are opened as they stand, so a page that fails its checksum is counted by the survey
      // instead of stopping the open.
      Db db(path, false, Pages::kAsTheyStand);
      db.KeepLogOnClose();
      survey = SurveyStore(db);
    } catch (const SqlError& e) {
      // Errors that are not damage, such as a busy store, go on to AdminGuarded unchanged.
      if (!e.Damaged()) throw;
      const LogDamage log = LastLogDamage();
      // With no log damage recorded, SQLite cannot read the file itself, so the only advice is to
      // restore.
      if (!log.found) {
        check.lines.push_back("SQLite cannot read the store: " + e.Reason() + ".");
        check.lines.push_back(NextStep(Mending::kRestore, tree));
        check.problem = damaged + e.Reason();
        return check;
      }
      check.lines.push_back("The write-ahead log is damaged: " +
                            Plural(static_cast<int64_t>(log.transactions), "committed transaction",
                                   "committed transactions") +
                            " (" + Plural(static_cast<int64_t>(log.frames), "frame", "frames") +
                            ") from a frame that fails its sum on, which SQLite's recovery would drop.");
      check.lines.push_back("Next: rebuild with the option recovers the log as SQLite does and drops them "
                            "(dirclient rebuild --accept-as-is " +
                            tree + "); the changes they held are lost.");
      check.problem = damaged + "the write-ahead log is damaged";
      return check;
    }
    // The log is read again after a good open: recovery may have dropped frames from a log written
    // before the last boot, which is reported but does not make the store count as damaged.
    const LogDamage log = LastLogDamage();
    if (log.beforeBoot)
      check.lines.push_back("The write-ahead log was last written before the system started (a power loss or a "
                            "crash of the system came between): its recovery ends at a frame that fails its sum, "
                            "as writes lost then leave it, and drops " +
                            Plural(static_cast<int64_t>(log.transactions), "committed transaction",
                                   "committed transactions") +
                            " (" + Plural(static_cast<int64_t>(log.frames), "frame", "frames") + ") after it.");
    // Whether the tree is whole depends on survey.mending alone.
    check.whole = survey.mending == Mending::kNothing;
    if (!check.whole) {
      check.lines.push_back(PagesLine(survey));
      check.lines.push_back(FindingsLine(survey));
      if (survey.content.count != 0) check.lines.push_back(ContentLine(survey));
      // The problem names the most basic fault first: failing checksums, then SQLite's first
      // finding, then the first unreadable row; for example, 0 failing and no findings gives
      // content.first.front().
      check.problem = damaged + (survey.failing ? Plural(survey.failing, "page fails its checksum",
                                                          "pages fail their checksums")
                                 : !survey.findings.empty() ? "SQLite's full check finds " + survey.findings.front()
                                                            : survey.content.first.front());
    }
    // The next step is always the last line, and it reads "is whole" when nothing needs mending.
    check.lines.push_back(NextStep(survey.mending, tree));
    return check;
  });
}

}  // namespace dirclient
