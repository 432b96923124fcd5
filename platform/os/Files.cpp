#include "platform/os/Files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || fs::is_directory(path))
    throw FileError("Cannot open file " + Quoted(path) + ". " + std::strerror(errno ? errno : ENOENT));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw FileError("Cannot read file " + Quoted(path));
  return content.str();
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return DirectoryExists(path);
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

bool DeleteFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != kPathSep) out += kPathSep;
  while (!name.empty() && name.front() == kPathSep) name.remove_prefix(1);
  out += name;
  return out;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t lastSep = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string_view::npos && (lastSep == std::string_view::npos || dot > lastSep);
  std::string out(hasExt ? path.substr(0, dot) : path);
  out += ext;
  return out;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
  std::string text = ReadWholeFile(path);
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

void CopyFile(const std::string& from, const std::string& to) {
  const std::vector<std::string> lines = ReadTextLines(from);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("Cannot create file " + Quoted(to) + ". " + std::strerror(errno ? errno : EACCES));
  for (const std::string& line : lines) out << line << '\n';
  out.flush();
  if (!out) throw FileError("Cannot write file " + Quoted(to));
}

bool IsUncPath(std::string_view path) { return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]); }

std::string NativePath(const std::string& path, const UncResolver& resolve) {
  if (IsUncPath(path)) {
    std::string local = resolve ? resolve(path) : std::string();
    if (local.empty()) throw FileError("No local folder for the network path " + Quoted(path));
    return local;
  }
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = kPathSep;
  return out;
}
