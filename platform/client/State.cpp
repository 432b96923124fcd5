/*
 * Keeps the process-wide singletons: the library's State, a table of injected faults that counts
 * each operation's calls, and the words of the latest store failure. Each table has its own mutex.
 * FaultFor runs in DIR_ENTER before the state lock is taken, so it cannot rely on that lock.
 * StoreOf opens a tree's store on first use and keeps it by lower-case name.
 */
#include "platform/client/State.h"

#include <cstring>

#include "platform/client/DirClientTest.h"

namespace dirclient {

namespace {

struct Faults {
  std::mutex lock;
  std::map<std::string, int> calls;
  // Example: calls A, B, A leave lastCall[A]=3 and lastCall[B]=2.
  std::map<std::string, int> lastCall;  // op -> place of its latest call among all calls
  int allCalls = 0;
  struct Fault {
    int nth;
    int32_t code;
  };
  std::map<std::string, std::vector<Fault>> faults;
};

Faults& TheFaults() {
  static Faults f;
  return f;
}

}  // namespace

State& TheState() {
  static State state;
  return state;
}

int32_t FaultFor(const char* op) {
  Faults& f = TheFaults();
  std::lock_guard<std::mutex> g(f.lock);
  // Counts from 1, so a fault with nth 2 answers only on the second call since it was injected.
  int n = ++f.calls[op];
  f.lastCall[op] = ++f.allCalls;
  auto it = f.faults.find(op);
  if (it == f.faults.end()) return 0;
  for (const auto& fault : it->second)
    if (fault.nth == n) return fault.code;
  return 0;
}

Context* FindContext(TDirContext ctx) {
  auto& m = TheState().contexts;
  auto it = m.find(ctx);
  return it == m.end() ? nullptr : &it->second;
}

TreeStore* StoreOf(const std::string& tree) {
  State& st = TheState();
  // Lower-cased, so "Sales" and "sales" share one store.
  std::string key = Lower(tree);
  auto it = st.stores.find(key);
  if (it != st.stores.end()) return it->second.get();
  std::string path = TreeStore::PathFor(st.home, tree);
  // Nothing is cached on this path, so a later call looks again.
  if (path.empty() || !st.workstation || st.workstation->FindTree(tree).empty()) return nullptr;
  // A file that holds no tree throws SqlError (SQLITE_NOTADB) out of this call.
  auto store = std::make_unique<TreeStore>(path, tree, false);
  TreeStore* raw = store.get();
  st.stores[key] = std::move(store);
  return raw;
}

TreeStore* StoreOf(const Context& c, int& code) {
  TreeStore* s = c.tree.empty() ? nullptr : StoreOf(c.tree);
  code = s ? 0 : DERR_NO_SUCH_TREE;
  return s;
}

namespace {

struct Problem {
  std::mutex lock;
  std::string text;
};

Problem& TheProblem() {
  static Problem p;
  return p;
}

void Remember(const std::string& text) {
  Problem& p = TheProblem();
  // Only the latest failure is kept; each one replaces the one before.
  std::lock_guard<std::mutex> g(p.lock);
  p.text = text;
}

}  // namespace

int32_t StoreFailure(const SqlError& e) {
  Remember(StoreProblem(e));
  // Busy is tested before Damaged, so a code that is neither ends as DERR_STORE_FAILED.
  if (e.Busy()) return DERR_STORE_BUSY;
  return e.Damaged() ? DERR_STORE_DAMAGED : DERR_STORE_FAILED;
}

int32_t StoreFailure(const std::string& problem) {
  Remember(problem);
  return DERR_STORE_FAILED;
}

bool ValidBuffer(DirBuffer* b) { return b && TheState().buffers.count(b); }

int32_t CopyOut(const std::string& text, char* out, size_t size) {
  if (!out) return DERR_INVALID_HANDLE;
  // Room for the NUL is needed: five characters need size 6.
  if (text.size() + 1 > size) return DERR_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace dirclient

void DirClientInjectFault(const std::string& op, int nth, int32_t code) {
  auto& f = dirclient::TheFaults();
  std::lock_guard<std::mutex> g(f.lock);
  // Restarting the count makes nth relative to this injection, for every fault of op.
  f.calls[op] = 0;
  f.faults[op].push_back({nth, code});
}

void DirClientClearFaults() {
  auto& f = dirclient::TheFaults();
  std::lock_guard<std::mutex> g(f.lock);
  f.calls.clear();
  f.lastCall.clear();
  f.allCalls = 0;
  f.faults.clear();
}

int DirClientCallCount(const std::string& op) {
  auto& f = dirclient::TheFaults();
  std::lock_guard<std::mutex> g(f.lock);
  auto it = f.calls.find(op);
  return it == f.calls.end() ? 0 : it->second;
}

int DirClientLastCall(const std::string& op) {
  auto& f = dirclient::TheFaults();
  std::lock_guard<std::mutex> g(f.lock);
  auto it = f.lastCall.find(op);
  return it == f.lastCall.end() ? 0 : it->second;
}

std::string DirClientStoreProblem() {
  auto& p = dirclient::TheProblem();
  std::lock_guard<std::mutex> g(p.lock);
  return p.text;
}
