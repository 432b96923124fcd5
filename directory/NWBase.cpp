/*
 * Holds the bottom of the directory layer: the directory error, context setup, tree listing and
 * switching, object creation and security equivalence. NWCheck and NWCheckAllowed turn client
 * results into DirError. Some helpers throw, while others return the code, as their declarations
 * say. Names are checked against fixed NameBuffer sizes before a call, and a name that does not
 * fit gives kErrNameTooLong.
 */
#include "directory/NWBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "directory/ClientGuards.h"

bool ContextCreated = false;

namespace {

// Fixed name buffers of the client calls made here.
constexpr size_t kTreeScanBuf = 67;
constexpr size_t kTreeNameBuf = 201;
constexpr size_t kTreeContextBuf = 256;
constexpr size_t kMaxSetTree = 255;
constexpr size_t kAddObjectBuf = 515;
constexpr size_t kAddEquivBuf = 256;
constexpr size_t kRemoveEquivBuf = 515;
constexpr size_t kAddObjectRequest = 4096;

}  // namespace

std::string DirErrorText(int32_t code) {
  char text[64];
  // Example: code -8001 gives "Netware error -8001 (0xFFFFE0BF)"; the hex part shows the code's
  // 32-bit unsigned form.
  std::snprintf(text, sizeof text, "Netware error %d (0x%X)", static_cast<int>(code),
                static_cast<unsigned>(static_cast<uint32_t>(code)));
  return text;
}

std::string ErrorText(const std::exception& e) {
  const auto* dir = dynamic_cast<const DirError*>(&e);
  // Only a DirError with a non-empty detail gets the second line; any other exception gives just
  // what().
  return dir && !dir->Detail().empty() ? std::string(e.what()) + "\n" + dir->Detail() : e.what();
}

DirError::DirError(int32_t code)
    : std::runtime_error(DirErrorText(code)),
      code_(code),
      detail_(IsStoreFailure(code) ? DirClientStoreProblem() : std::string()) {}

int32_t NWCheck(int32_t code) { return NWCheckAllowed(code, {0}); }

int32_t NWCheckAllowed(int32_t code, std::initializer_list<int32_t> allowed) {
  if (std::find(allowed.begin(), allowed.end(), code) != allowed.end()) return code;
  throw DirError(code);
}

// Typeless names and canonical names are switched on, then canonical names are cleared unless
// asked for. Alias following is only cleared when not wanted, never set. When a checked step
// throws, ok becomes false and ctx is still returned as it stands.
TDirContext CreateContext(bool canonicalize, bool derefAliases, bool& ok) {
  ok = true;
  TDirContext ctx = 0;
  try {
    NWCheck(DirContextCreate(&ctx));
    uint32_t flags = 0;
    NWCheck(DirContextGetKey(ctx, ckFlags, &flags));
    flags |= cfTypelessNames | cfCanonicalize;
    if (!canonicalize) flags &= ~cfCanonicalize;
    if (!derefAliases) flags &= ~cfDerefAliases;
    NWCheck(DirContextSetKey(ctx, ckFlags, &flags));
    const uint32_t zero = 0;
    NWCheck(DirContextSetKey(ctx, ckConfidence, &zero));
    // The default connection is a convenience: the context works without it.
    uint32_t connId = 0;
    TConnHandle conn = 0;
    // The results of these three calls are not looked at, so a failure here leaves ok true.
    ConnGetDefaultId(&connId);
    ConnOpenFromId(connId, 0, 0, &conn);
    DirContextSetKey(ctx, ckConnection, &conn);
  } catch (const std::exception&) {
    ok = false;
  }
  return ctx;
}

StringList ListTrees(TDirContext ctx) {
  StringList trees;
  uint32_t connId = 0;
  TConnHandle conn = 0;
  NWCheck(ConnGetDefaultId(&connId));
  NWCheck(ConnOpenFromId(connId, 2, 0, &conn));

  std::exception_ptr failure;
  try {
    TIterHandle iter = -1;
    int32_t rc = 0;
    do {
      char name[kTreeScanBuf] = {};
      rc = DirScanTreeNames(ctx, conn, 0, &iter, name, sizeof name);
      // The end of the listing leaves the loop before NWCheck, so it is not raised as an error.
      if (rc == DERR_NO_MORE_ENTRIES) break;
      NWCheck(rc);
      std::string tree(name, strnlen(name, sizeof name));
      // Trees reported more than once are kept only once.
      if (!trees.Contains(tree)) trees.Add(std::move(tree));
    } while (rc == 0);
  } catch (...) {
    failure = std::current_exception();
  }
  // The connection is closed whatever the scan did; a scan failure wins
  // over a failure to close.
  const int32_t closeRc = ConnClose(conn);
  trees.Sort();
  if (failure) std::rethrow_exception(failure);
  NWCheck(closeRc);
  return trees;
}

std::string GetTreeName(TDirContext ctx) {
  char tree[kTreeNameBuf] = {};
  NWCheck(DirContextGetKey(ctx, ckTreeName, tree));
  // The length is capped at 200 characters even when the buffer holds no NUL.
  return std::string(tree, strnlen(tree, sizeof tree - 1));
}

// Each step runs only while the previous one returned 0, and the first nonzero code is returned. A
// tree equal to the current one skips the switch and goes straight to the preferred-tree step.
int32_t SetContextTree(TDirContext ctx, const std::string& tree, bool makePreferred) {
  if (tree.size() > kMaxSetTree) return kErrNameTooLong;
  int32_t rc = 0;
  std::string current;
  try {
    current = GetTreeName(ctx);
  } catch (const DirError& e) {
    // The failure to read the current tree is returned as its code, keeping this routine free of
    // exceptions.
    return e.Code();
  }
  if (tree != current) {
    rc = DirContextSetKey(ctx, ckTreeName, tree.c_str());
    char nameContext[kTreeContextBuf] = {};
    // The new tree's name context is read and then set on the context, so that names resolve
    // there.
    if (rc == 0) rc = DirGetTreeContext(ctx, sizeof nameContext, nameContext);
    if (rc == 0) rc = DirContextSetKey(ctx, ckNameContext, nameContext);
  }
  if (rc == 0 && makePreferred) rc = ClientSetPreferredTree(static_cast<uint32_t>(tree.size()), tree.c_str());
  return rc;
}

int32_t CreateObject(TDirContext ctx, const std::string& objectName, const std::string& className) {
  // Checked first, so that a name too long gives a code instead of NameBuffer's exception.
  if (!NameBuffer<kAddObjectBuf>::Fits(objectName)) return kErrNameTooLong;
  const NameBuffer<kAddObjectBuf> name(objectName);
  DirBufGuard request(kAddObjectRequest);
  NWCheck(DirBufInit(ctx, dsopAddObject, request.Get()));
  NWCheck(DirBufPutAttrName(ctx, request.Get(), "Object Class"));
  NWCheck(DirBufPutAttrValue(ctx, request.Get(), SYN_CLASS_NAME, className.c_str()));
  TIterHandle iter = -1;
  const int32_t rc = DirAddObject(ctx, name.text, &iter, 0, request.Get());
  // The buffer is freed and its result checked before the add's code is returned, so a failed free
  // throws even when the add worked.
  NWCheck(request.Free());
  return rc;
}

namespace {

// Both names must hold fewer than N characters, or the call is not made and rc stays
// kErrNameTooLong. With check, any nonzero rc, a too-long name included, throws.
template <size_t N, class Call>
int32_t ChangeSecurityEquiv(const std::string& member, const std::string& group, bool check, Call call) {
  int32_t rc = kErrNameTooLong;
  if (NameBuffer<N>::Fits(member) && NameBuffer<N>::Fits(group)) {
    const NameBuffer<N> memberName(member), groupName(group);
    rc = call(memberName.text, groupName.text);
  }
  if (check) NWCheck(rc);
  return rc;
}

}  // namespace

int32_t AddSecurityEquiv(TDirContext ctx, const std::string& member, const std::string& group, bool check) {
  return ChangeSecurityEquiv<kAddEquivBuf>(member, group, check, [ctx](const char* m, const char* g) {
    return DirAddSecurityEquals(ctx, m, g);
  });
}

int32_t RemoveSecurityEquiv(TDirContext ctx, const std::string& member, const std::string& group, bool check) {
  // Removal takes names of up to 514 characters, while addition takes up to 255.
  return ChangeSecurityEquiv<kRemoveEquivBuf>(member, group, check, [ctx](const char* m, const char* g) {
    return DirRemoveSecurityEquals(ctx, m, g);
  });
}
