#include "directory/NetworkPaths.h"

#include <climits>
#include <vector>

#include "platform/client/DirClient.h"

std::string LocalPathOf(const std::string& uncPath) {
  // A local path longer than the system's limit could not be opened anyway.
  std::vector<char> local(PATH_MAX + 1, '\0');
  if (ClientGetLocalPath(uncPath.c_str(), static_cast<uint32_t>(local.size()), local.data()) != 0) return "";
  return local.data();
}
