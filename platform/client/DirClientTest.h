// Test seam of the directory client library: make the Nth call of an
// operation fail with a chosen code.
#pragma once

#include <cstdint>
#include <string>

/// From now on, call number nth (counted from 1) of the operation named op
/// ("DirSearch", "DirRead", "DirFilterAddToken", ...) returns code without
/// doing anything. Counting starts at this call.
void DirClientInjectFault(const std::string& op, int nth, int32_t code);
/// Removes every injected fault and resets the call counts.
void DirClientClearFaults();
/// How many times op was called since the last clear.
int DirClientCallCount(const std::string& op);
/// The place of op's latest call among all calls since the last clear
/// (counted from 1), 0 when op was not called since: which of two came first.
int DirClientLastCall(const std::string& op);
/// Searches whose scope holds at most limit objects look their filter's
/// values up object by object, larger ones start from the values (limit 0:
/// always from the values but for a base scope). Returns the limit before.
int DirClientSetPerObjectScope(int limit);
