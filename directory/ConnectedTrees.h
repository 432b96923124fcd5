// The trees the workstation is authenticated to; both programs' start-ups,
// the desktop's tree change and its tree login use it.
#pragma once

#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

/// The trees the workstation is authenticated to, sorted, at most 50;
/// duplicates stay. A failing listing gives the names it reported so far;
/// a failure of the store itself (IsStoreFailure) raises the directory error.
StringList GetConnectedTrees(TDirContext ctx);
