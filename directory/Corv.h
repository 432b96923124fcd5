// Binding of the icon library Corvane.dll: found beside the program, loaded by
// its full path at run time, its routines bound by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The module handle of the loaded icon library; null while none is loaded.
using CorvModule = void*;

/// Our own code when the icon library is not loaded or lacks the routine.
constexpr int32_t kErrIconRoutineMissing = -8002;

/// The library file the program would load from programDir (with its final
/// "/"): programDir + "Corvane.dll" when that file exists, else the folder
/// "libs" in programDir's parent folder, whether the file is there or not. A
/// path without any "/" gets "./" in front, so that it is never looked up on
/// the system's library search path. (For the root folder "/" the result is
/// the relative "libs/Corvane.dll", resolved from the current folder.)
std::string IconLibraryPath(const std::string& programDir);

/// Loads the library found by IconLibraryPath(programDir) and binds its
/// routines; version() decides which optional ones are looked up, and
/// set_path() gets the library's folder. Null when the file is missing, is no
/// whole shared library of this machine (IsWholeSharedLibrary) or cannot be
/// loaded; nothing is bound then. A routine the library lacks stays
/// unbound; calling its wrapper reports an error instead of crashing.
CorvModule LoadIconLibraryFrom(const std::string& programDir);
/// LoadIconLibraryFrom(ProgramFolder()).
CorvModule LoadIconLibrary();
/// Unloads h; when h is the bound library, its routines are unbound first.
void FreeIconLibrary(CorvModule h);

/// Appends the icon strip (one BMP file, 16 x 16 per icon, icon 0 leftmost)
/// to stream. The library's result, 0 on success; kErrIconRoutineMissing when
/// no library with get_icons_image is loaded.
int32_t GetIconsImage(std::vector<uint8_t>& stream);
/// The index of the icon called name in the strip (no regard to case);
/// negative when there is none or no library with get_nr_icon is loaded. A
/// name longer than the library's 256-character buffer is passed whole.
int32_t GetIconNumber(const std::string& name);
