// The folder of the running program, where it looks for its own files.
#pragma once

#include <string>

/// The folder of the running executable with its final "/". Falls back to the
/// current folder ("./") when the system cannot tell where the program lies.
std::string ProgramFolder();

/// The folder part of path, up to and including its last "/"; "" when path
/// holds no "/".
std::string FolderOf(const std::string& path);
