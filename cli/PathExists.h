// The group file test of tarnelc.
#pragma once

#include <string>

/// True when name is an existing file (not a folder), or else when name, read
/// as a pattern in which only "*" and "?" are wild, matches a file (hidden
/// files, whose names start with ".", included).
bool PathExists(const std::string& name);
