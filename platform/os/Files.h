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

/// A path that names a folder, a FIFO, a device or a socket where a file is
/// read: refused before it is opened, since a read of it may block or never end.
class NotAFileError : public FileError {
 public:
  using FileError::FileError;
};

/// A file that is not there (a dangling link included): told apart from one
/// that is there but cannot be opened, which a reader may take for empty but
/// a save must never replace.
class MissingFileError : public FileError {
 public:
  using FileError::FileError;
};

/// The native path separator.
constexpr char kPathSep = '/';

/// True for a regular file, after following links: never a folder, a FIFO,
/// a device or a socket. Every settings, data and group file is read only
/// when this holds.
bool FileExists(const std::string& path);
/// Throws NotAFileError naming path when it names something (after following
/// links) that is not a regular file; a missing path passes. Opens nothing.
void RefuseNonRegularFile(const std::string& path);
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

/// The whole content of a regular file, as it is: whatever lies beside it.
/// Throws NotAFileError for anything else (RefuseNonRegularFile),
/// MissingFileError when there is no file, FileError naming the file when it
/// cannot be opened or read.
std::string ReadFileText(const std::string& path);
/// ReadFileText for a file that ReplaceFile saves (the settings): while a
/// save in place cut off has left a copy beside it ("<path>.before-save")
/// and the file is still what that save could have left, the content the
/// copy stands for (CopyBeforeSave.h); else the file as it is.
std::string ReadSavedFileText(const std::string& path);

/// The mark that Windows editors put at the start of a UTF-8 text file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
/// text without a UTF-8 byte-order mark at its very start: the mark is no
/// part of the first line. (A UTF-16 mark stays, with the NULs after it.)
std::string_view WithoutByteOrderMark(std::string_view text);
/// The lines of a text: a UTF-8 byte-order mark at its start is skipped,
/// lines end with CR LF, LF or CR, a NUL ends the text, a final line without
/// terminator counts, a final terminator adds no empty line.
std::vector<std::string> TextLines(std::string_view content);
/// TextLines of a file as it is (ReadFileText, which throws as it does).
std::vector<std::string> ReadTextLines(const std::string& path);
/// ReadTextLines for a file that must be plain text: a NUL byte (a binary or
/// UTF-16 file) throws FileError naming the file and the line that holds it.
std::vector<std::string> ReadPlainTextLines(const std::string& path);

/// Saves text as the file path, so that a crash or a power loss leaves the
/// old content or the new one, whole:
/// - written to a new file beside path ("<path>.tmp-<pid>-<n>", created
///   exclusively and never through a link), synced, renamed over path, and
///   the folder synced; a link at path (even a dangling one) is replaced,
///   never followed;
/// - a regular file at path keeps its mode, owner and group; when the saver
///   may not give them to a new file (another user's file in a folder the
///   saver's group may write), the file is written in place instead, its old
///   content kept in "<path>.before-save" until the new one is synced:
///   ReadSavedFileText takes that copy while the file is what the save could
///   have left, so a save cut off leaves the old content or the new one; the
///   next save starts from it and removes it, or sets a copy that the file
///   no longer fits (a hand edit since) aside as "<path>.before-save.stale",
///   never writing it over the file; a file the saver may then not write is
///   refused;
/// - when the folder takes no new file but the file at path may be read and
///   written, that file is written in place (never through a link) and
///   synced; should that write fail, the old content is written back;
/// - a failure removes the new file and leaves the old one as it was;
/// - SIGTERM, SIGINT, SIGHUP and SIGQUIT wait for the save's end.
/// Throws FileError naming path.
void ReplaceFile(const std::string& path, const std::string& text);
/// Copies a file that ReplaceFile saves (read with ReadSavedFileText) line by
/// line (each line written with "\n") with ReplaceFile. Throws FileError
/// naming the file that could not be read or written.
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
