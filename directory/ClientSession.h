// The client session of one program run: the client libraries started, the
// run's directory context made, and both given back in order when the
// session ends, on every way out.
#pragma once

#include <cstdint>

#include "platform/client/DirClient.h"

/// When the end of a session shuts the client libraries down.
enum class ClientShutDown {
  kAlways,           // Tarnel: also when they never started
  kOnceContextMade,  // tarnelc: an end before the context leaves the client as it was
};

/// How Start ended.
enum class SessionStart {
  kStarted,      // the libraries run and the context exists
  kNoClient,     // ClientCallsInit refused: no usable client (ClientResult holds its code)
  kStoreFailed,  // ClientCallsInit refused because the client home's store could not be used
                 // (ClientResult holds the store's code): a failure to report, not a missing client
  kNoContext,    // the context could not be made
};

/// One per program run. Start runs ClientCallsInit, ClientExtInit (its
/// result is not looked at) and CreateContext (canonical names and alias
/// following off), stopping at the first that fails, and sets
/// ContextCreated once the context exists. End frees the context while
/// ContextCreated (and clears the flag, so that a later run in the same
/// process starts afresh), then calls ClientExtTerm and ClientCallsTerm, as
/// the rule says; results of the shut-down are not looked at, so every step
/// runs. End runs once, from the destructor at the latest.
class ClientSession {
 public:
  explicit ClientSession(ClientShutDown rule) : rule_(rule) {}
  ~ClientSession() { End(); }
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  SessionStart Start();
  void End();

  /// The run's context; 0 until Start made it.
  TDirContext Context() const { return context_; }
  /// ClientCallsInit's result, 0 until Start called it.
  int32_t ClientResult() const { return clientResult_; }

 private:
  ClientShutDown rule_;
  TDirContext context_ = 0;
  int32_t clientResult_ = 0;
  bool ended_ = false;
};
