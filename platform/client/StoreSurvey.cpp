#include "platform/client/StoreSurvey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <unordered_map>

#include "platform/client/PageChecks.h"

namespace dirclient {

namespace {

constexpr int kHeaderSize = 100;
constexpr int kReserveOffset = 20;
constexpr int64_t kLockByteOffset = 0x40000000;  // SQLite keeps the page there free for its locks
constexpr int kMostFindings = 100;
constexpr const char* kDatabasePrefix = "*** in database main ***\n";

// The page checks of a connection set aside while it lives, then as they were.
class ChecksAside {
 public:
  explicit ChecksAside(Db& db) : db_(db) {
    sqlite3_file_control(db_.Raw(), "main", kFileControlPageChecks, &before_);
    int aside = static_cast<int>(PageChecks::kUpgrading);
    sqlite3_file_control(db_.Raw(), "main", kFileControlPageChecks, &aside);
  }
  ~ChecksAside() { sqlite3_file_control(db_.Raw(), "main", kFileControlPageChecks, &before_); }
  ChecksAside(const ChecksAside&) = delete;
  ChecksAside& operator=(const ChecksAside&) = delete;

 private:
  Db& db_;
  int before_ = -1;
};

class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)), path_(path) {
    if (fd_ < 0) throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
  }
  ~File() { close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // False at the end of the file.
  bool Read(std::string& into, int64_t offset) {
    const ssize_t n = pread(fd_, into.data(), into.size(), offset);
    if (n < 0) throw SqlError(SQLITE_IOERR, path_, std::strerror(errno));
    return static_cast<size_t>(n) == into.size();
  }

 private:
  int fd_;
  std::string path_;
};

// Checks the checksum of every page as it is in the file (pages of the log
// are checked against their frames' sums as they are read).
void CountFailingPages(const std::string& path, StoreSurvey& survey, std::vector<int64_t>& failing) {
  File file(path);
  std::string header(kHeaderSize, '\0');
  if (!file.Read(header, 0)) return;
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  const int pageSize = h[16] == 0 && h[17] == 1 ? 65536 : h[16] << 8 | h[17];
  survey.summed = h[kReserveOffset] == kPageCheckBytes;
  if (pageSize < 512) return;
  std::string page(static_cast<size_t>(pageSize), '\0');
  for (int64_t number = 1; file.Read(page, (number - 1) * pageSize); ++number) {
    survey.pages = number;
    if (!survey.summed || (number - 1) * pageSize == kLockByteOffset) continue;
    if (!PageChecksumHolds(reinterpret_cast<const unsigned char*>(page.data()), pageSize,
                           static_cast<uint32_t>(number)))
      failing.push_back(number);
  }
}

// The table or index each page belongs to, by walking every b-tree; one
// that cannot be walked is a finding of its own.
std::unordered_map<int64_t, std::string> MapPages(Db& db, StoreSurvey& survey) {
  std::vector<std::string> names{"sqlite_schema"};
  {
    Stmt schema(db, "SELECT type, name FROM sqlite_master WHERE rootpage > 0 ORDER BY rootpage");
    while (schema.Step()) {
      names.push_back(schema.Text(1));
      if (schema.Text(0) == "index") survey.indexes.insert(schema.Text(1));
    }
  }
  std::unordered_map<int64_t, std::string> owner;
  for (const std::string& name : names) {
    try {
      Stmt pages(db, "SELECT pageno FROM dbstat WHERE name = ?");
      pages.Bind(1, name);
      while (pages.Step()) owner[pages.Int(0)] = name;
    } catch (const SqlError& e) {
      survey.findings.push_back("the pages of " + name + " cannot be walked: " + e.Reason());
      survey.foundIn.insert(name);
    }
  }
  return owner;
}

// SQLite names an index in its findings about one, and the page of the
// b-tree it found wrong in the others.
bool PlaceFinding(const std::string& finding, const std::unordered_map<int64_t, std::string>& owner,
                  StoreSurvey& survey) {
  static const std::regex index(R"(\bindex (\S+))");
  static const std::regex page(R"([Pp]age (\d+))");
  std::smatch m;
  if (std::regex_search(finding, m, index)) {
    survey.foundIn.insert(m[1].str());
    return survey.indexes.count(m[1].str()) != 0;
  }
  if (!std::regex_search(finding, m, page)) return false;
  const auto it = owner.find(std::stoll(m[1].str()));
  const std::string name = it == owner.end() ? kNoBtree : it->second;
  survey.foundIn.insert(name);
  return name == kNoBtree || survey.indexes.count(name) != 0;
}

// A table that SQLite cannot read row by row is one the programs cannot read either.
void ReadContent(Db& db, StoreSurvey& survey) {
  try {
    survey.content = ReadStoreContent(db);
  } catch (const SqlError& e) {
    if (!e.Damaged()) throw;
    survey.content.count = 1;
    survey.content.first = {"the tables cannot be read row by row: " + e.Reason()};
  }
}

}  // namespace

StoreSurvey SurveyStore(Db& db) {
  StoreSurvey survey;
  ChecksAside aside(db);
  std::vector<int64_t> failing;
  CountFailingPages(db.Path(), survey, failing);
  const std::unordered_map<int64_t, std::string> owner = MapPages(db, survey);
  bool tableDamaged = !survey.foundIn.empty() &&
                      std::any_of(survey.foundIn.begin(), survey.foundIn.end(),
                                  [&](const std::string& name) { return !survey.indexes.count(name); });
  for (int64_t number : failing) {
    const auto it = owner.find(number);
    const std::string name = it == owner.end() ? kNoBtree : it->second;
    ++survey.failingIn[name];
    if (name != kNoBtree && !survey.indexes.count(name)) tableDamaged = true;
  }
  survey.failing = static_cast<int64_t>(failing.size());

  const size_t walked = survey.findings.size();
  // With the cells' sizes checked as they are read, the check stops at the
  // first index it cannot read instead of saying where the damage is.
  db.Exec("PRAGMA cell_size_check=OFF");
  try {
    Stmt check(db, "PRAGMA integrity_check(" + std::to_string(kMostFindings) + ")");
    while (check.Step()) {
      std::string row = check.Text(0);
      if (row.starts_with(kDatabasePrefix)) row.erase(0, std::strlen(kDatabasePrefix));
      // One row may hold several findings, a line each.
      for (size_t at = 0; at < row.size();) {
        const size_t end = std::min(row.find('\n', at), row.size());
        if (row.compare(at, end - at, "ok") != 0) survey.findings.push_back(row.substr(at, end - at));
        at = end + 1;
      }
    }
  } catch (const SqlError& e) {
    // Past its findings, the error of a check that stopped is theirs.
    if (survey.findings.size() == walked) survey.findings.push_back(e.Reason());
  }
  db.Exec("PRAGMA cell_size_check=ON");
  for (size_t i = walked; i < survey.findings.size(); ++i)
    if (!PlaceFinding(survey.findings[i], owner, survey)) tableDamaged = true;
  ReadContent(db, survey);

  if (survey.failing == 0 && survey.findings.empty() && survey.content.count == 0)
    survey.mending = Mending::kNothing;
  else if (survey.content.count != 0)
    survey.mending = Mending::kRestore;
  else if (!tableDamaged)
    survey.mending = Mending::kRebuild;
  else if (survey.findings.empty())
    survey.mending = Mending::kAcceptAsIs;
  else
    survey.mending = Mending::kRestore;
  return survey;
}

}  // namespace dirclient
