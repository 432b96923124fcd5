// Administration of the client home: the home itself, passwords, logins,
// trees, objects shown as text and mapped network volumes.
//
// Passwords are set on users only (objects of Person or a class derived from
// it); an alias stands for the object it names, for passwords and logins.
// ResolveUncPath answers "" rather than throwing when there is no client home.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/client/AdminHome.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Objects.h"
#include "platform/client/Password.h"
#include "platform/client/State.h"

namespace dirclient {

namespace fs = std::filesystem;

namespace {

bool IsPerson(const Schema& schema, const ObjectRow& row) {
  const ClassDef* cls = schema.Class(row.cls);
  if (!cls) return false;
  for (const ClassDef* c : schema.Chain(*cls))
    if (c && c->name == "Person") return true;
  return false;
}

// Why CheckLogin refused user id, in words.
std::string LoginRefusal(TreeStore& st, int64_t id, const std::string& user) {
  if (st.Values(id, "Password Hash").empty()) return user + " has no password (set one with passwd)";
  for (const auto& d : st.Values(id, "Login Disabled"))
    if (!d.value.nums.empty() && d.value.nums[0]) return "the login of " + user + " is disabled";
  return "wrong password for " + user;
}

// The text of a value for a person reading it: bytes in hex.
std::string ShownText(const Value& v) {
  if (v.syntax == SYN_UNKNOWN || v.syntax == SYN_OCTET_STRING || v.syntax == SYN_STREAM)
    return ToHex(v.texts.empty() ? std::string() : v.texts[0]);
  return ValueToText(v);
}

// The library's workstation when it runs on the home, else one of our own;
// null when the home is no client home.
class VolumeReader {
 public:
  VolumeReader() : guard_(TheState().lock) {
    const char* home = std::getenv("DIRCLIENT_HOME");
    if (!home || !*home) return;
    State& st = TheState();
    if (st.initialized && st.workstation && st.home == home) {
      ws_ = st.workstation.get();
      return;
    }
    try {
      own_ = std::make_unique<Workstation>(home, false);
      ws_ = own_.get();
    } catch (const std::exception&) {
      ws_ = nullptr;
    }
  }
  Workstation* Get() { return ws_; }

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  std::unique_ptr<Workstation> own_;
  Workstation* ws_ = nullptr;
};

// The home holds password hashes, so that another user could swap a tree
// file or copy its hashes: it becomes its owner's alone (0700), also when it
// was there before. A folder of another user is refused. The mode bits it
// had before.
unsigned MakeOwnersAlone(const std::string& home) {
  const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw AdminError("cannot open the client home " + home + ": " + std::strerror(errno),
                     DERR_CLIENT_NOT_INIT);
  struct stat info {};
  std::string refusal;
  if (::fstat(fd, &info) != 0)
    refusal = "cannot read the client home " + home + ": " + std::strerror(errno);
  else if (info.st_uid != ::geteuid())
    refusal = "the client home " + home + " belongs to another user; init changes nothing in it";
  else if ((info.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0)
    refusal = "cannot make the client home " + home + " its owner's alone: " + std::strerror(errno);
  ::close(fd);
  if (!refusal.empty()) throw AdminError(refusal, DERR_CLIENT_NOT_INIT);
  return info.st_mode & 07777;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("DIRCLIENT_HOME");
  if (!home || !*home) throw AdminError("no client home: DIRCLIENT_HOME is not set", DERR_CLIENT_NOT_INIT);
  return home;
}

HomeInit InitHome(const std::string& home) {
  if (home.empty()) throw AdminError("no folder given for the client home", DERR_CLIENT_NOT_INIT);
  return AdminGuarded([&] {
    std::lock_guard<std::recursive_mutex> guard(TheState().lock);
    std::error_code ec;
    HomeInit done;
    done.made = fs::create_directories(home, ec);
    if (!fs::is_directory(home))
      throw AdminError("cannot make the client home " + home + (ec ? ": " + ec.message() : std::string()),
                       DERR_CLIENT_NOT_INIT);
    done.oldMode = MakeOwnersAlone(home);
    Workstation made(home, true);
    return done;
  });
}

void SetHashIterations(int iterations) {
  if (iterations < 1)
    throw AdminError("the password hash needs at least 1 iteration, not " + std::to_string(iterations));
  AdminGuarded([&] {
    AdminHome home;
    home.Ws().SetSetting("hash_iterations", std::to_string(iterations));
  });
}

RebuildDone RebuildTree(const std::string& tree, const RebuildOptions& options) {
  return AdminGuarded([&] {
    AdminHome home;
    return home.RebuildTree(tree, options);
  });
}

void SetPassword(const std::string& tree, const std::string& user, const std::string& password) {
  if (password.empty()) throw AdminError("an empty password is refused");
  AdminGuarded([&] {
    AdminHome home;
    TreeStore& st = home.Tree(tree);
    int64_t id = DerefAlias(st, AdminObjectOf(st, user));
    ObjectRow row;
    if (!st.Get(id, row) || !IsPerson(st.SchemaOf(), row))
      throw AdminError(user + " is no user: only users have passwords", DERR_NO_SUCH_ENTRY);
    const AttrDef* hashAttr = st.SchemaOf().Attr("Password Hash");
    Value hash{SYN_OCTET_STRING, {HashPassword(password, home.Ws().HashIterations())}, {}, 0};
    Transaction t(st.Database());
    st.ClearAttr(id, *hashAttr);
    st.AddValue(id, *hashAttr, hash);
    st.Touch(id);
    t.Commit();
  });
}

void Login(const std::string& tree, const std::string& user, const std::string& password) {
  AdminGuarded([&] {
    AdminHome home;
    TreeStore& st = home.Tree(tree);
    int64_t id = AdminObjectOf(st, user);
    int64_t userId = 0;
    if (CheckLogin(st, id, password, userId))
      throw AdminError("login to tree " + st.TreeName() + " refused: " + LoginRefusal(st, userId, user),
                       DERR_FAILED_AUTHENTICATION);
    Workstation& ws = home.Ws();
    ws.SetLogin(st.TreeName(), st.DottedName(userId, false));
    std::string current = ws.Setting("default_tree");
    if (current.empty() || !ws.HasTreeFile(current)) ws.SetSetting("default_tree", st.TreeName());
  });
}

void Logout(const std::string& tree) {
  AdminGuarded([&] {
    AdminHome home;
    Workstation& ws = home.Ws();
    // A login kept for a tree that is gone can still be ended.
    if (ws.LoginOf(tree).empty()) {
      home.TreeName(tree);
      return;
    }
    ws.ClearLogin(tree);
  });
}

std::vector<TreeStatus> ListTrees() {
  return AdminGuarded([&] {
    AdminHome home;
    Workstation& ws = home.Ws();
    // Finding them may open a store that cannot be read: that tree is listed with its problem below.
    std::string defaultTree;
    std::string preferred = Lower(ws.Setting("preferred_tree"));
    try {
      defaultTree = Lower(ws.DefaultTree());
      preferred = Lower(ws.FindTree(preferred));
    } catch (const SqlError&) {
    }
    std::vector<TreeStatus> out;
    for (const std::string& file : ws.TreeFiles()) {
      TreeStatus t;
      t.name = fs::path(file).stem().string();
      try {
        t.name = TreeStore(file, t.name, false).TreeName();
      } catch (const SqlError& e) {
        t.problem = StoreProblem(e);
      }
      t.loggedInAs = ws.LoginOf(t.name);
      t.isDefault = Lower(t.name) == defaultTree;
      t.isPreferred = !preferred.empty() && Lower(t.name) == preferred;
      out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end(),
              [](const TreeStatus& a, const TreeStatus& b) { return Lower(a.name) < Lower(b.name); });
    return out;
  });
}

void SetDefaultTree(const std::string& tree) {
  AdminGuarded([&] {
    AdminHome home;
    home.Ws().SetSetting("default_tree", home.TreeName(tree));
  });
}

void SetPreferredTree(const std::string& tree) {
  AdminGuarded([&] {
    AdminHome home;
    home.Ws().SetSetting("preferred_tree", home.TreeName(tree));
  });
}

std::vector<std::string> ShowObject(const std::string& tree, const std::string& name) {
  return AdminGuarded([&] {
    AdminHome home;
    TreeStore& st = home.Tree(tree);
    int64_t id = AdminObjectOf(st, name);
    std::vector<StoredValue> values = st.Values(id, "");
    std::stable_sort(values.begin(), values.end(), [](const StoredValue& a, const StoredValue& b) {
      return Lower(a.attr) < Lower(b.attr);
    });
    std::vector<std::string> lines{"Object: " + st.DottedName(id, false)};
    for (StoredValue& sv : values) {
      NameValueForReader(st, sv.value, false);
      lines.push_back(sv.attr + ": " + ShownText(sv.value));
    }
    return lines;
  });
}

void MapVolume(const std::string& localFolder, const std::string& server, const std::string& share,
               const std::string& tree) {
  auto plain = [](const std::string& part) {
    return !part.empty() && part.find_first_of("\\/") == std::string::npos;
  };
  if (!plain(server) || !plain(share))
    throw AdminError("\\\\" + server + "\\" + share +
                     " is not a network volume of the form \\\\SERVER\\SHARE");
  if (localFolder.empty()) throw AdminError("no local folder given for \\\\" + server + "\\" + share);
  AdminGuarded([&] {
    AdminHome home;
    std::string treeName = home.TreeName(tree);
    home.Ws().MapVolume(MappedVolume{server, share, localFolder, treeName});
  });
}

void RegisterAddress(const std::string& address, const std::string& tree) {
  const bool digitsAndDots = !address.empty() && address.size() <= 100 &&
                             address.find_first_not_of("0123456789.") == std::string::npos;
  if (!digitsAndDots) throw AdminError("'" + address + "' is not a server address of digits and dots");
  AdminGuarded([&] {
    AdminHome home;
    home.Ws().SetSetting(Workstation::kAddressKey + address, home.TreeName(tree));
  });
}

std::string ResolveUncPath(const std::string& path) {
  try {
    VolumeReader reader;
    Workstation* ws = reader.Get();
    return ws ? ws->LocalPathOf(path) : "";
  } catch (const std::exception&) {
    return "";  // a store that cannot be read maps nothing
  }
}

}  // namespace dirclient
