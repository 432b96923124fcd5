#include "directory/ConnectedTrees.h"

#include <algorithm>
#include <cstring>

#include "directory/NWBase.h"

namespace {
constexpr int kMaxTrees = 50;
constexpr size_t kTreeBufSize = 67;
}  // namespace

StringList GetConnectedTrees(TDirContext ctx) {
  char table[kMaxTrees][kTreeBufSize] = {};
  int32_t count = 0;
  // The listing's result is not looked at, but a store that cannot be read
  // is not an empty list: its failure is raised as every read's is.
  if (const int32_t rc = DirListAuthenticatedTrees(ctx, kMaxTrees, &count, table); IsStoreFailure(rc))
    throw DirError(rc);
  // The table holds 50 names whatever count the library claims.
  count = std::clamp<int32_t>(count, 0, kMaxTrees);
  StringList trees;
  for (int32_t i = 0; i < count; ++i) trees.Add(std::string(table[i], strnlen(table[i], kTreeBufSize)));
  trees.Sort();
  return trees;
}
