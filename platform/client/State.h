// The library's per-process state: start-up, contexts, buffers, filters,
// iterations, connections and the open tree stores. One lock guards it all;
// every public operation takes it for its whole run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/Reply.h"
#include "platform/client/Store.h"
#include "platform/client/Workstation.h"

namespace dirclient {

/// Whether a context's identity may change its tree, resolved once: valid
/// while the tree and the workstation's identities stay as they were.
struct WriteRights {
  bool known = false;
  std::string tree;
  uint64_t identities = 0;  // Workstation::IdentityChanges() when resolved
  int64_t user = -1;        // the logged-in user's object, -1 for none
  int32_t rc = 0;
};

struct Context {
  uint32_t flags = cfDefaultFlags;
  uint32_t confidence = 0;
  uint32_t connection = 0;
  std::string nameContext = "[Root]";
  std::string tree;
  WriteRights rights;
};

struct Connection {
  std::string tree;
  std::string server;  // "" for a tree connection
};

/// An iteration kept between calls: what is still to be handed out.
struct Iteration {
  uint32_t operation = 0;
  Pending pending;
};

struct State {
  std::recursive_mutex lock;
  bool initialized = false;
  std::string home;
  std::unique_ptr<Workstation> workstation;
  std::map<std::string, std::unique_ptr<TreeStore>> stores;  // by lower-case tree name
  std::map<TDirContext, Context> contexts;
  TDirContext nextContext = 1;
  std::set<DirBuffer*> buffers;
  std::set<DirFilter*> filters;
  std::map<TIterHandle, Iteration> iterations;
  TIterHandle nextIteration = 1;
  std::map<TConnHandle, Connection> connections;
  TConnHandle nextConnection = 1;
  TreeStore* changeSet = nullptr;  // the store of the open change set
};

State& TheState();

/// Counts the call of op and answers an injected fault's code (0: go on).
int32_t FaultFor(const char* op);

/// Starts a public operation: counts it, takes the lock, checks start-up.
#define DIR_ENTER(op)                                              \
  if (int32_t injected_ = ::dirclient::FaultFor(op)) return injected_; \
  auto& st_ = ::dirclient::TheState();                             \
  std::lock_guard<std::recursive_mutex> guard_(st_.lock);          \
  if (!st_.initialized) return DERR_CLIENT_NOT_INIT

Context* FindContext(TDirContext ctx);
/// The open store of tree, opened on first use; null when the home lacks it.
TreeStore* StoreOf(const std::string& tree);
/// The store of a context's tree (code DERR_NO_SUCH_TREE when there is none).
TreeStore* StoreOf(const Context& c, int& code);
bool ValidBuffer(DirBuffer* b);

/// The code of a store failure (DERR_STORE_BUSY, _DAMAGED or _FAILED),
/// remembered with its words for DirClientStoreProblem.
int32_t StoreFailure(const SqlError& e);
int32_t StoreFailure(const std::string& problem);

/// Runs body, turning store failures into their codes.
template <class F>
int32_t Guarded(F&& body) {
  try {
    return body();
  } catch (const SqlError& e) {
    return StoreFailure(e);
  } catch (const std::bad_alloc&) {
    return StoreFailure("the client library ran out of memory");
  } catch (const std::exception& e) {
    return StoreFailure(std::string("the client library failed: ") + e.what());
  }
}

/// Copies text with its NUL into out (size bytes); DERR_BUFFER_TOO_SMALL when it does not fit.
int32_t CopyOut(const std::string& text, char* out, size_t size);

}  // namespace dirclient
