// The group file test of tarnelc.
#pragma once

#include <string>

/// True when name is a regular file (after following links: never a folder,
/// FIFO or device, whose read could block or never end), or else when name, read
/// as a pattern in which only "*" and "?" are wild, matches such a file (hidden
/// files, whose names start with ".", included).
bool PathExists(const std::string& name);
