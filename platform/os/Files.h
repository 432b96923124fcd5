// Files: the few file-system steps the programs take on their settings and
// data files, and the translation of the Windows-style paths written in the
// settings ("\" separators, "\\server\share\..." network paths) to local ones.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// A file that could not be opened, read or written; the message names it.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The native path separator.
constexpr char kPathSep = '/';

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
/// Creates path and every missing parent. True when the folder exists
/// afterwards; never throws.
bool CreateDirectories(const std::string& path);
/// Renames (moves) a file; false when that failed, never throws.
bool RenameFile(const std::string& from, const std::string& to);
/// Removes a file; false when there was none or it could not be removed.
bool DeleteFile(const std::string& path);

/// folder + name with one native separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);
/// path with its extension (the part from the last "." of the last path
/// component) replaced by ext, which starts with "."; appended when there is none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

/// The lines of a text file: lines end with CR LF, LF or CR, a NUL ends the
/// text, a final line without terminator counts, a final terminator adds no
/// empty line. Throws FileError naming the file when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);
/// Copies a text file line by line (each line written with "\n"), writing
/// beside to and renaming over it, so that a link at to is replaced rather
/// than followed. Throws FileError naming the file that could not be read or
/// written.
void CopyFile(const std::string& from, const std::string& to);

/// Maps "\\server\share\rest" to a local path; "" when the volume is not
/// mapped on this workstation.
using UncResolver = std::function<std::string(const std::string& uncPath)>;

/// True for a network path written "\\server\..." (either separator).
bool IsUncPath(std::string_view path);
/// A settings-style path as a native one: a network path goes through
/// resolve, any other has each "\" turned into the native separator. A
/// network path that resolve cannot map (or that comes without resolve)
/// throws FileError naming the path, so that nothing is ever written to a
/// folder the path did not mean.
std::string NativePath(const std::string& path, const UncResolver& resolve);
