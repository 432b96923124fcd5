// The bottom of the directory layer: the directory error, the context, trees,
// object creation and security equivalence.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

/// A failed client call: "Netware error <code> (0x<hex>)". For the store's
/// own failures (IsStoreFailure) Detail() says what went wrong with it.
class DirError : public std::runtime_error {
 public:
  explicit DirError(int32_t code);
  int32_t Code() const { return code_; }
  const std::string& Detail() const { return detail_; }

 private:
  int32_t code_;
  std::string detail_;
};

/// Our own code for a number value that is not a number (FFFFE0C0).
constexpr int32_t kErrNotANumber = -8000;
/// Our own code for a name or value longer than its buffer.
constexpr int32_t kErrNameTooLong = -8001;

/// "Netware error %0:d (0x%0:X)" for code.
std::string DirErrorText(int32_t code);
/// An exception's report, as both programs give it: its message, and for a
/// failure of the directory's store a second line (after "\n") that says
/// what went wrong with the store.
std::string ErrorText(const std::exception& e);
/// Returns code when it is 0, else throws DirError.
int32_t NWCheck(int32_t code);
/// Returns code when it is one of allowed, else throws DirError.
int32_t NWCheckAllowed(int32_t code, std::initializer_list<int32_t> allowed);

/// A new context (typeless names; aliases followed only when derefAliases).
/// Never throws: ok tells whether every setup step worked.
TDirContext CreateContext(bool canonicalize, bool derefAliases, bool& ok);
/// Tree names visible to the workstation, sorted, each once.
StringList ListTrees(TDirContext ctx);
std::string GetTreeName(TDirContext ctx);
/// Switches the context to tree (and makes it preferred). Result code, never throws.
int32_t SetContextTree(TDirContext ctx, const std::string& tree, bool makePreferred);
/// Result code of the create call; throws only when a buffer step fails.
int32_t CreateObject(TDirContext ctx, const std::string& objectName, const std::string& className);
int32_t AddSecurityEquiv(TDirContext ctx, const std::string& member, const std::string& group, bool check);
int32_t RemoveSecurityEquiv(TDirContext ctx, const std::string& member, const std::string& group, bool check);

/// True once the run's directory context exists and must be freed at
/// shut-down. ClientSession (ClientSession.h) sets it, and clears it when it
/// frees the context.
extern bool ContextCreated;
