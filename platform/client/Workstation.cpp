/*
 * Keeps the workstation's own state in an SQLite file in the client home: settings, one login per
 * tree, and mapped volumes. The trees themselves are the "*.tree" store files in the same folder,
 * which are opened only when a stored name is needed. Tables key their rows by lowercased names,
 * so lookups ignore case while the spelling given is kept for display. A process-wide counter goes
 * up on every login change so that callers can tell whether identity has changed since they last
 * looked. LocalPathOf splits a "\\server\share\rest" path and joins the rest onto the local folder
 * of the matching volume.
 */
#include "platform/client/Workstation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/client/Schema.h"
#include "platform/client/Store.h"

namespace dirclient {

namespace fs = std::filesystem;

namespace {
// Shared by every Workstation in the process. Callers read it before and after work to see whether
// a login changed in between.
std::atomic<uint64_t> identityChanges{0};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits "\\server\share\rest" into its three parts; false for any other path.
bool SplitUncPath(const std::string& path, std::string& server, std::string& share,
                  std::vector<std::string>& rest, bool& trailing) {
  // Either slash counts as a separator, so "//srv/share/x" is accepted like "\\srv\share\x".
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  // Starts with one empty part, so the characters right after the two leading separators build the
  // server name.
  std::vector<std::string> parts(1);
  for (size_t i = 2; i < path.size(); ++i) {
    if (IsSeparator(path[i]))
      parts.emplace_back();
    else
      parts.back() += path[i];
  }
  // Only a separator after the share counts. For example, "\\s\sh\" splits into {s, sh, ""}, which
  // gives trailing true with an empty rest, while "\\s\sh" gives trailing false.
  trailing = IsSeparator(path.back()) && parts.size() > 2;
  // An empty server or share fails the split, as in "\\\share" or "\\srv\".
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return false;
  server = parts[0];
  share = parts[1];
  rest.clear();
  for (size_t i = 2; i < parts.size(); ++i) {
    // Doubled separators and "." add nothing, so "\\s\sh\a\\.\b" gives the rest {a, b}.
    if (parts[i].empty() || parts[i] == ".") continue;
    if (parts[i] == "..") return false;  // never a folder outside the volume
    rest.push_back(parts[i]);
  }
  return true;
}

}  // namespace

uint64_t Workstation::IdentityChanges() { return identityChanges.load(); }

void Workstation::NoteIdentityChange() { ++identityChanges; }

Workstation::Workstation(const std::string& home, bool create)
    : home_(home), db_(home + "/" + kFileName, create) {
  // Every table is created only if absent, so creating a home and opening an existing one run the
  // same statements. The *_norm columns hold Lower() keys for lookup, and the other columns keep
  // the caller's spelling.
  db_.Exec(
      "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS logins(tree_norm TEXT PRIMARY KEY, tree TEXT NOT NULL, user TEXT NOT NULL,"
      " seq INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS volumes(server_norm TEXT NOT NULL, share_norm TEXT NOT NULL, server TEXT NOT NULL,"
      " share TEXT NOT NULL, local TEXT NOT NULL, tree TEXT NOT NULL, PRIMARY KEY(server_norm, share_norm));");
}

namespace {

// The state of path: false when there is nothing there; throws when it cannot be looked at.
bool Exists(const fs::path& path) {
  // A missing entry, or a path that runs through a non-folder, counts as absent. Any other status
  // error, such as a permission error, is thrown as SqlError with SQLITE_CANTOPEN.
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    throw SqlError(SQLITE_CANTOPEN, path.string(), ec.message());
  return !ec && fs::exists(status);
}

}  // namespace

// The checks run in order: the path exists, it is a folder, the process may read, write and enter
// it, and only then is the presence of workstation.db tested.
HomeState Workstation::Look(const std::string& home) {
  if (!Exists(home)) return HomeState::Missing;
  std::error_code ec;
  if (!fs::is_directory(home, ec)) throw SqlError(SQLITE_CANTOPEN, home, "not a folder");
  if (access(home.c_str(), R_OK | W_OK | X_OK) != 0)
    throw SqlError(SQLITE_CANTOPEN, home, std::strerror(errno));
  return Exists(fs::path(home) / kFileName) ? HomeState::Present : HomeState::NoClientHome;
}

std::vector<std::string> Workstation::Trees() {
  std::vector<std::string> out;
  // Opens a TreeStore for every store file to read the name it holds, so a single unreadable file
  // makes the whole list fail.
  for (const std::string& file : TreeFiles())
    out.push_back(TreeStore(file, fs::path(file).stem().string(), false).TreeName());
  // Sorted by lowercased name, unlike TreeFiles, which sorts paths by their bytes.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return out;
}

std::vector<std::string> Workstation::TreeFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator entries(home_, ec);
  if (ec) throw SqlError(SQLITE_CANTOPEN, home_, ec.message());
  // The extension must match ".tree" exactly; other entries are skipped.
  for (const auto& e : entries)
    if (e.path().extension() == ".tree") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Workstation::FindTree(const std::string& tree) {
  // A missing file returns "" without opening anything. A present file is opened, so damage
  // surfaces as an error rather than as "not found".
  if (!HasTreeFile(tree)) return "";
  return TreeStore(TreeStore::PathFor(home_, tree), tree, false).TreeName();
}

bool Workstation::HasTreeFile(const std::string& tree) {
  std::string path = TreeStore::PathFor(home_, tree);
  // An empty path from PathFor counts as no file.
  return !path.empty() && Exists(path);
}

std::string Workstation::LoginOf(const std::string& tree) {
  Stmt s(db_, "SELECT user FROM logins WHERE tree_norm=?");
  s.Bind(1, Lower(tree));
  return s.Step() ? s.Text(0) : std::string();
}

void Workstation::SetLogin(const std::string& tree, const std::string& user) {
  // seq is one more than the highest seq in the table, and the row for the same lowercased tree is
  // replaced. A repeated login therefore moves the tree to the end: with A=1 and B=2, SetLogin(A)
  // gives B=2 and A=3, so the order is B, A.
  Stmt s(db_,
         "INSERT OR REPLACE INTO logins(tree_norm, tree, user, seq) "
         "VALUES(?, ?, ?, (SELECT coalesce(max(seq), 0) + 1 FROM logins))");
  s.Bind(1, Lower(tree)).Bind(2, tree).Bind(3, user).Step();
  // Counted even when the same user logs in again.
  NoteIdentityChange();
}

void Workstation::ClearLogin(const std::string& tree) {
  Stmt s(db_, "DELETE FROM logins WHERE tree_norm=?");
  s.Bind(1, Lower(tree)).Step();
  // Counted even when there was no login to delete.
  NoteIdentityChange();
}

std::vector<std::string> Workstation::LoggedInTrees() {
  Stmt s(db_, "SELECT tree FROM logins ORDER BY seq");
  std::vector<std::string> out;
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

std::string Workstation::Setting(const std::string& key, const std::string& fallback) {
  Stmt s(db_, "SELECT value FROM settings WHERE key=?");
  s.Bind(1, key);
  return s.Step() ? s.Text(0) : fallback;
}

void Workstation::SetSetting(const std::string& key, const std::string& value) {
  Stmt s(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  s.Bind(1, key).Bind(2, value).Step();
}

std::string Workstation::DefaultTree() {
  std::string set = Setting("default_tree");
  // A set default is used only while its store file exists. The logged-in name in the next step is
  // returned as stored, without checking for its file.
  if (!set.empty() && HasTreeFile(set)) return set;
  auto logged = LoggedInTrees();
  if (!logged.empty()) return logged.front();
  auto trees = Trees();
  return trees.empty() ? std::string() : trees.front();
}

int Workstation::HashIterations() {
  // A missing setting gives the fallback of 100000. A non-numeric setting such as "abc" makes atoi
  // return 0, and zero or a negative value is raised to 1.
  int n = std::atoi(Setting("hash_iterations", "100000").c_str());
  return n < 1 ? 1 : n;
}

void Workstation::MapVolume(const MappedVolume& v) {
  // The lowercased server and share form the key, so mapping "SRV\Data" again replaces the row for
  // "srv\data".
  Stmt s(db_, "INSERT OR REPLACE INTO volumes(server_norm, share_norm, server, share, local, tree) VALUES(?,?,?,?,?,?)");
  s.Bind(1, Lower(v.server)).Bind(2, Lower(v.share)).Bind(3, v.server).Bind(4, v.share).Bind(5, v.local);
  s.Bind(6, v.tree).Step();
}

std::vector<MappedVolume> Workstation::Volumes() {
  Stmt s(db_, "SELECT server, share, local, tree FROM volumes ORDER BY server_norm, share_norm");
  std::vector<MappedVolume> out;
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), s.Text(3)});
  return out;
}

std::string Workstation::LocalPathOf(const std::string& uncPath) {
  std::string server, share;
  std::vector<std::string> rest;
  bool trailing = false;
  if (!SplitUncPath(uncPath, server, share, rest, trailing)) return "";
  for (const MappedVolume& v : Volumes()) {
    // Matches the first volume whose server and share are equal to the path's without regard to
    // case.
    if (Lower(v.server) != Lower(server) || Lower(v.share) != Lower(share)) continue;
    fs::path local(v.local);
    // Each remaining part becomes a path element under the volume's local folder. ".." never
    // reaches this point because the split rejects it.
    for (const std::string& part : rest) local /= part;
    std::string out = local.string();
    // Restores the final separator. For example, "\\Srv\Data\docs\" on a volume with local
    // "/mnt/data" gives "/mnt/data/docs/".
    if (trailing && !out.empty() && out.back() != fs::path::preferred_separator)
      out += fs::path::preferred_separator;
    return out;
  }
  return "";
}

}  // namespace dirclient
