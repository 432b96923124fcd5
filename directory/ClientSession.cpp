/*
 * Brings the client libraries up step by step, recording the context, and tears them down once, as
 * the shut-down rule says.
 */
#include "directory/ClientSession.h"

#include "directory/NWBase.h"

SessionStart ClientSession::Start() {
  clientResult_ = ClientCallsInit(nullptr, nullptr);
  // Checked before any other nonzero result, so a store failure is not reported as a missing
  // client.
  if (IsStoreFailure(clientResult_)) return SessionStart::kStoreFailed;
  if (clientResult_ != 0) return SessionStart::kNoClient;
  ClientExtInit(nullptr, nullptr);
  bool ok = false;
  const TDirContext ctx = CreateContext(false, false, ok);
  if (!ok) return SessionStart::kNoContext;
  context_ = ctx;
  ContextCreated = true;
  return SessionStart::kStarted;
}

void ClientSession::End() {
  if (ended_) return;
  ended_ = true;
  if (rule_ == ClientShutDown::kOnceContextMade && !ContextCreated) return;
  if (ContextCreated) {
    DirContextFree(context_);
    ContextCreated = false;
  }
  ClientExtTerm(nullptr);
  ClientCallsTerm(nullptr);
}
