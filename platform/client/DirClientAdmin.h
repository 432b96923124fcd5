// Administration of the directory client stand-in: the client home, trees
// loaded from LDIF, passwords, logins and mapped network volumes.
//
// Used by the `dirclient` tool and by tests; the programs themselves reach the
// directory only through DirClient.h. Every routine works on the home named by
// the environment variable DIRCLIENT_HOME (HomeFolder()), except InitHome.
// Failures throw AdminError with a message fit to show a user; nothing is
// changed by a routine that throws.
//
// Names given here may be LDAP DNs ("cn=admin,o=CORP") or absolute dotted
// names, typeless or typed ("admin.CORP", "CN=admin.O=CORP"); a name holding
// an unescaped "," is taken as an LDAP DN.
#pragma once

// Only what links the administration (tarnel_client_admin: dirclient, tests,
// benchmarks) may use it; a program reaches the directory through DirClient.h.
#ifndef TARNEL_CLIENT_ADMIN
#error "DirClientAdmin.h is the client stand-in's administration: link tarnel_client_admin, or use DirClient.h"
#endif

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace dirclient {

/// A failed administration step; code is the library result code that fits
/// best (DERR_* of DirErrors.h), or 0 when none does.
class AdminError : public std::runtime_error {
 public:
  explicit AdminError(const std::string& message, int32_t code = 0)
      : std::runtime_error(message), code_(code) {}
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

/// The client home from DIRCLIENT_HOME; throws when the variable is unset or empty.
std::string HomeFolder();

/// What InitHome found.
struct HomeInit {
  bool made = false;        // the folder was made
  unsigned oldMode = 0700;  // the mode bits the folder had before it became 0700
};

/// Makes home (and its parents) a client home: the folder and an empty
/// workstation state. An existing home keeps its trees and state. The home,
/// new or not, becomes open to its owner alone (0700); a folder of another
/// user is refused (AdminError, DERR_CLIENT_NOT_INIT) and left as it is.
/// Every store made in a home is readable and writable by its owner alone
/// (0600), whatever the umask.
HomeInit InitHome(const std::string& home);

/// Slowness of the password hash for SetPassword from now on (PBKDF2
/// iterations, at least 1; default 100000). Kept in the home, so tests can
/// make logins fast.
void SetHashIterations(int iterations);

struct ImportOptions {
  /// Leave out attributes and object classes the schema does not know,
  /// values naming objects that are neither in the tree nor in the input
  /// (a member deleted long ago), and userPassword values that cannot be
  /// checked at login, instead of refusing the file.
  bool skipUnknown = false;
};

/// Loads LDIF entries (LDAP DNs, the schema's LDAP attribute names) into tree,
/// creating the tree's store with the schema when it does not exist yet. The
/// whole import is one transaction: on any error nothing is changed and the
/// message is "line N: reason" (N the first line of the offending entry or
/// the offending line itself).
/// Entries may refer to objects defined later in the same input.
/// An export of a directory server loads as it is: its operational
/// attributes are left out; salted userPassword hashes become the entries'
/// passwords (clear-text and unsalted ones are refused); missing domain
/// components above its top entry are made; a group's Member values give
/// each member "Group Membership" and "Security Equals" to the group, and
/// the group "Equivalent To Me". Returns one line for a user per kind of
/// thing left out or filled in (none when the file loaded as written).
std::vector<std::string> ImportLdif(const std::string& tree, std::istream& in,
                                    const ImportOptions& options = {});
/// ImportLdif from a file; a missing file is an AdminError.
std::vector<std::string> ImportLdifFile(const std::string& tree, const std::string& path,
                                        const ImportOptions& options = {});

/// Writes every object of tree as LDIF, parents before children, in a form
/// ImportLdif loads back unchanged. Password hashes are never written.
void ExportLdif(const std::string& tree, std::ostream& out);

/// What CheckTree found, for a person: the lines to show (the findings,
/// then the next step), and for a store in trouble one line that says what.
struct TreeCheck {
  bool whole = false;
  std::vector<std::string> lines;
  std::string problem;  // "" when whole
};
/// Looks at tree's store without a change to it: every page against its
/// checksum, which tables and indexes the failing ones belong to, SQLite's
/// full check of every table and index against the others with the checksums
/// aside, every row read as the programs read it (a value by its syntax,
/// an object by its place in the tree), a log found damaged when the store
/// is opened, and the files a rebuild that did not end left. Ends with what
/// mends it: a rebuild, a rebuild that accepts the pages as they stand, or
/// an export. AdminError only when the tree cannot be looked at (none,
/// busy, being rebuilt).
TreeCheck CheckTree(const std::string& tree);

struct RebuildOptions {
  /// Take the store's content as it stands: pages that fail their checksums,
  /// and a damaged log recovered as SQLite recovers it. A store whose
  /// structure SQLite finds damaged is refused all the same.
  bool acceptAsIs = false;
};
struct RebuildDone {
  int64_t pagesAccepted = 0;  // pages that failed their checksums, taken as they stood
  uint64_t framesDropped = 0;  // committed frames of a damaged log that its recovery dropped
  uint64_t transactionsDropped = 0;
};
/// Builds tree's store anew: its tables copied row by row without any index,
/// its indexes made from them, a checksum in every page, owner, group and
/// mode of the old file kept. Mends a store whose tables are whole and whose
/// indexes are not. AdminError, every byte of the tree as it was, when a
/// table is damaged (its rows do not read as the programs read them, with
/// or without the option), when pages fail their checksums or the log is damaged
/// and options do not accept that (the message names the option), or while
/// another program has the tree open. Files left by a rebuild that did not
/// end go first.
RebuildDone RebuildTree(const std::string& tree, const RebuildOptions& options = {});

/// Stores a new salted hash of password on the user object.
void SetPassword(const std::string& tree, const std::string& user, const std::string& password);

/// Authenticates the workstation to tree as user after checking the password
/// (AdminError with DERR_FAILED_AUTHENTICATION when it is wrong). The first
/// tree logged in to becomes the default tree when there is none.
void Login(const std::string& tree, const std::string& user, const std::string& password);
/// Ends the workstation's authentication to tree; not logged in is no error.
void Logout(const std::string& tree);

struct TreeStatus {
  std::string name;
  std::string loggedInAs;  // dotted typeless name of the user, "" when not authenticated
  bool isDefault = false;
  bool isPreferred = false;
  /// Why the tree's store cannot be read, as a program meeting it says it;
  /// "" when it can. The name is then its file's, without ".tree".
  std::string problem;
};
/// Every tree of the home, sorted by name; one whose store cannot be read
/// is listed with its problem, not thrown.
std::vector<TreeStatus> ListTrees();
/// The tree the default connection belongs to; throws for a tree the home lacks.
void SetDefaultTree(const std::string& tree);
void SetPreferredTree(const std::string& tree);

/// An object's attributes, one line per value: "Attribute: value", the
/// attributes sorted by name, values in stored order, rendered as text the
/// way a reader of the values would show them (object names as dotted
/// typeless names, numbers in decimal, times as seconds, bytes in hex).
/// The first line is "Object: " + the object's dotted typeless name.
std::vector<std::string> ShowObject(const std::string& tree, const std::string& name);

/// Declares that the network volume \\server\share is reached at the local
/// folder localFolder; the server belongs to tree. A later mapping of the same
/// server and share replaces the earlier one.
void MapVolume(const std::string& localFolder, const std::string& server, const std::string& share,
               const std::string& tree);

/// Registers a server address ("10.0.0.1": digits and dots, at most 100
/// characters) for tree: a connection by that address reaches the tree
/// (ConnOpenByAddress). A later registration of the same address replaces
/// the earlier one.
void RegisterAddress(const std::string& address, const std::string& tree);

/// "\\server\share\rest" (either separator, any case) -> the local folder of
/// the mapped volume joined with rest (native separators); "" when the path
/// is not of that form or the volume is not mapped.
std::string ResolveUncPath(const std::string& path);

}  // namespace dirclient
