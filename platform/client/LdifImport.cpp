/*
 * Helpers for loading a directory export: a case-insensitive filter of server bookkeeping
 * attributes and of userPassword, a tally that counts what an import left out or added and turns
 * the counts into summary lines, and an input that can be rewound for every pass, copying a stream
 * that cannot seek into an unlinked temporary file. MakeDomainComponents creates the missing "dc"
 * objects above an entry. AddBackLinksOfMembersAfter reads the "member" values stored after a
 * given value row in bounded batches and hands each group and member pair to AddMemberBackLinks.
 */
#include "platform/client/LdifImport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirErrors.h"
#include "platform/client/Names.h"
#include "platform/client/Objects.h"

namespace dirclient {

namespace {

// Bookkeeping attributes of the common servers, in small letters.
const std::unordered_set<std::string>& OperationalNames() {
  // Built once, on first use; every entry is lower case because callers lower the type before
  // looking it up.
  static const std::unordered_set<std::string> names = {
      // kept by every server
      "createtimestamp", "modifytimestamp", "creatorsname", "modifiersname", "structuralobjectclass",
      "hassubordinates", "numsubordinates", "subschemasubentry", "entrydn", "entryuuid", "entrycsn",
      "contextcsn", "entryttl", "memberof", "pwdpolicysubentry",
      // password policy state
      "pwdchangedtime", "pwdaccountlockedtime", "pwdfailuretime", "pwdhistory", "pwdgraceusetime", "pwdreset",
      "pwdlastsuccess", "authtimestamp", "passwordhistory", "passwordretrycount", "retrycountresettime",
      "accountunlocktime", "passwordallowchangetime", "passwordexpwarned", "passwordgraceusertime",
      // replication and entry ids
      "nsuniqueid", "entryid", "parentid", "nscpentrydn", "nsds5replconflict", "ds-sync-hist",
      "ds-sync-state", "ds-sync-generation-id", "ds-entry-unique-id", "etag", "ds-pwp-last-login-time",
      "whencreated", "whenchanged", "usncreated", "usnchanged", "objectguid", "dscorepropagationdata",
      "instancetype"};
  return names;
}

// For example, 1 gives "1 value" and 3 gives "3 values".
std::string Plural(int n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Adds a value naming the object ref to attr of id unless it is there.
bool AddNameIfMissing(TreeStore& st, int64_t id, const AttrDef& attr, int64_t ref) {
  Value v{SYN_DIST_NAME, {""}, {}, ref};
  // True only when AddValueChecked answers 0; callers add these bools up as the number of links
  // added.
  return AddValueChecked(st, id, attr, v) == 0;
}

// A new file in the temporary folder, open for reading and writing and
// already unlinked, so that nothing is left behind whatever happens.
void OpenAnonymousFile(std::fstream& file) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  // If the temporary folder cannot be found, /tmp is used.
  if (ec) dir = "/tmp";
  std::string path = (dir / "dirclient-import-XXXXXX").string();
  // mkstemp fills in the X's of path in place. The stream opens that path before it is removed, so
  // the open stream still reaches the data after the name is gone.
  int fd = mkstemp(path.data());
  if (fd < 0) throw AdminError("the input cannot be copied to a temporary file");
  file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  close(fd);
  std::filesystem::remove(path, ec);
  if (!file) throw AdminError("the input cannot be copied to a temporary file");
}

// Limits how many member rows a single batch holds in memory.
constexpr int kBackLinkBatch = 4096;

}  // namespace

RereadableInput::RereadableInput(std::istream& in) : in_(&in), start_(in.tellg()) {
  // tellg answers -1 for a stream that cannot seek, such as a pipe; a seekable stream is rewound
  // to where it stood here, not necessarily to its start.
  if (start_ != std::istream::pos_type(-1)) return;
  // Clears the fail state that the failed tellg left, so the copy can read.
  in.clear();
  OpenAnonymousFile(copy_);
  copy_ << in.rdbuf();
  // Copying from rdbuf sets failbit when no characters were copied; an empty input is not an
  // error, so only bad() still fails.
  if (copy_.fail() && !copy_.bad()) copy_.clear();  // nothing to copy: an empty input
  if (in.bad() || !copy_) throw AdminError("the input could not be read");
  in_ = &copy_;
  start_ = 0;
}

std::istream& RereadableInput::Rewound() {
  // The previous pass ended with end-of-input and fail bits set, so they are cleared before seekg
  // or it would do nothing.
  in_->clear();
  in_->seekg(start_);
  return *in_;
}

bool IsOperationalAttribute(const std::string& type) { return OperationalNames().count(Lower(type)) > 0; }

bool IsPasswordAttribute(const std::string& type) { return Lower(type) == "userpassword"; }

void ImportTally::Count(Counts& counts, const std::string& name) {
  // Keyed by the lower-case name, with the first spelling kept: "CN" and then "cn" count 2 under
  // "CN".
  auto [it, fresh] = counts.try_emplace(Lower(name), name, 0);
  ++it->second.second;
}

// Lines follow a fixed order, and the maps iterate by lower-case key, so unknown names come out
// sorted without regard to case.
std::vector<std::string> ImportTally::Lines() const {
  std::vector<std::string> lines;
  for (const std::string& dn : domains_)
    lines.push_back("Made " + dn + ", a domain component above the file's entries.");
  if (operational_)
    lines.push_back("Left out " + Plural(operational_, "value", "values") +
                    " of operational attributes (the server's own bookkeeping).");
  for (const auto& [key, named] : unknownAttrs_)
    lines.push_back("Left out the unknown attribute " + named.first + " (" +
                    Plural(named.second, "value", "values") + ").");
  for (const auto& [key, named] : unknownClasses_)
    lines.push_back("Left out the unknown object class " + named.first + " (on " +
                    Plural(named.second, "entry", "entries") + ").");
  if (unknownObjects_)
    lines.push_back("Left out " + Plural(unknownObjects_, "value", "values") +
                    " naming an object that is neither in the tree nor in the file.");
  if (passwordsLeftOut_)
    lines.push_back("Left out " + Plural(passwordsLeftOut_, "userPassword value", "userPassword values") +
                    " that cannot be checked at login (clear text, unsalted or another scheme).");
  if (passwords_)
    lines.push_back(
        "Kept " + Plural(passwords_, "userPassword hash as a password", "userPassword hashes as passwords") +
        " for login.");
  if (backLinks_)
    lines.push_back("Filled in " + Plural(backLinks_, "back link", "back links") +
                    " of group members (Group Membership, Security Equals, Equivalent To Me).");
  return lines;
}

int64_t MakeDomainComponents(TreeStore& st,
                             const std::vector<std::pair<std::string, std::string>>& parentRdns,
                             ImportTally& tally, int& rc) {
  // rc is reset so that a -1 return with rc 0 means a missing non-dc part, and a nonzero rc means
  // CreateObject refused.
  rc = 0;
  int64_t parent = kRootId;
  // Walks from the top RDN down; an empty list returns kRootId. Example: [(dc,example),(dc,com)]
  // under an empty root creates "dc=com" and then "dc=example,dc=com", returning the id of the
  // latter.
  for (size_t k = parentRdns.size(); k-- > 0;) {
    ObjectRow row;
    // Existing children are matched by RDN value only, whatever their type.
    if (st.Child(parent, parentRdns[k].second, row)) {
      parent = row.id;
      continue;
    }
    if (Lower(parentRdns[k].first) != "dc") return -1;
    int64_t made = -1;
    rc = CreateObject(st, parent, parentRdns[k].second, "dc", {"Domain"}, made);
    if (rc) return -1;
    // The DN of the object just created: from its own RDN up to the top.
    std::vector<std::pair<std::string, std::string>> dn(parentRdns.begin() + static_cast<std::ptrdiff_t>(k),
                                                        parentRdns.end());
    tally.MadeDomain(FormatLdapDn(dn));
    parent = made;
  }
  return parent;
}

void AddMemberBackLinks(TreeStore& st, int64_t group, int64_t member, ImportTally& tally) {
  const Schema& schema = st.SchemaOf();
  // added counts from 0 to 3 links, one for each value that was actually stored.
  int added = AddNameIfMissing(st, member, *schema.Attr("Group Membership"), group) +
              AddNameIfMissing(st, member, *schema.Attr("Security Equals"), group);
  // A member that was in the tree before the import is changed by it.
  if (added) st.Touch(member);
  added += AddNameIfMissing(st, group, *schema.Attr("Equivalent To Me"), member);
  tally.FilledBackLinks(added);
}

void AddBackLinksOfMembersAfter(TreeStore& st, int64_t afterRow, ImportTally& tally) {
  // Taken before any back link is written, so the rows they add are never read back as members,
  // and the loop ends.
  const int64_t lastRow = st.LastValueRow();  // the back links' own rows come after it
  Stmt members(st.Database(),
               "SELECT id, obj, ref FROM vals WHERE id > ? AND id <= ? AND +attr = 'member' AND +ref > 0 "
               "ORDER BY id LIMIT " +
                   std::to_string(kBackLinkBatch));
  std::vector<std::pair<int64_t, int64_t>> batch;  // group, member
  // Each batch starts after the last id read; the loop stops at the first batch that comes back
  // empty.
  for (int64_t from = afterRow;;) {
    batch.clear();
    members.Bind(1, from).Bind(2, lastRow);
    while (members.Step()) {
      from = members.Int(0);
      batch.emplace_back(members.Int(1), members.Int(2));
    }
    // The whole batch is read and the statement reset before any back link is written, so no
    // writes happen while the query is still stepping.
    members.Reset();
    if (batch.empty()) return;
    for (const auto& [group, member] : batch) AddMemberBackLinks(st, group, member, tally);
  }
}

}  // namespace dirclient
