// ElfFile: whether a file is a whole shared library of this program's kind.
// The system's loader trusts a library's headers: a truncated or damaged
// file crashes the program inside the loader (SIGBUS, SIGSEGV), so a library
// is looked at before it is loaded.
#pragma once

#include <string>

/// True when path is a regular file holding an ELF shared object (ET_DYN) of
/// this program's class, byte order and machine, whose program header table,
/// section header table and every loadable (and dynamic) segment's file range
/// lie inside the file. Never throws.
bool IsWholeSharedLibrary(const std::string& path);
