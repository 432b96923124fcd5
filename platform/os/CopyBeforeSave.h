// CopyBeforeSave: the copy that a save in place keeps beside the file until
// the new content is on disk (FileSave.cpp), and what a reader makes of a
// copy that a save cut off (killed, or the machine down) left there.
//
// The copy stands only for the save that made it: it names the content to
// read while that save is cut off (old), the content the save writes (next)
// and what the file held when it began (under), over which next is written
// from the start. A file that such a write may have left (every byte under's
// or next's at its place, its length between theirs) reads as old, or as
// next once it is next whole; a file changed since (a hand edit, another
// program) reads as it is, and the copy is stale.
#pragma once

#include <string>
#include <string_view>

/// Where a save in place keeps its copy of the file at path.
inline std::string CopyBeforeSave(const std::string& path) { return path + ".before-save"; }
/// Where the next save sets a stale copy aside (the one set aside before goes).
inline std::string StaleCopyBeforeSave(const std::string& path) { return CopyBeforeSave(path) + ".stale"; }

/// The copy's text: a header line with the three sizes, then old, next and under.
std::string CopyBeforeSaveText(std::string_view old, std::string_view next, std::string_view under);

/// True when file is what a write of next from the start over under may
/// have left when cut off, next whole included.
bool IsCutOffWrite(std::string_view file, std::string_view under, std::string_view next);

enum class CopyFound { kNone, kStands, kStale };

struct SavedContent {
  std::string content;  // the file's content as its saves left it
  CopyFound copy = CopyFound::kNone;
};

/// What the file at path holds, given the bytes read from it: the content a
/// copy beside it stands for, else file. A copy this reader cannot read (or
/// a link, never followed) counts as none. A copy of an earlier build holds
/// the old content alone: it stands only for a file that is empty, or that
/// equals it, since those saves wrote from the start and cut the file last.
SavedContent ReadThroughCopyBeforeSave(const std::string& path, std::string file);
