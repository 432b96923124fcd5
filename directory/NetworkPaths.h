// Network paths ("\\server\share\...") as the workstation reaches them.
#pragma once

#include <string>

/// The local path through which the client reaches uncPath on a mapped
/// network volume; "" when the volume is not mapped (or the client is not
/// started). Fits the path resolver of NativePath.
std::string LocalPathOf(const std::string& uncPath);
