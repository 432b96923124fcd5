// Where the tests find the built icon libraries, and temporary folder
// layouts to copy them into.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/ProgramFolder.h"

/// The build's bin folder (TARNEL_BIN_DIR under ctest, else beside tests/).
inline std::filesystem::path BuildBinDir() {
  if (const char* dir = std::getenv("TARNEL_BIN_DIR"); dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::path(ProgramFolder()) / ".." / "bin";
}
/// The full icon library as the build makes it.
inline std::filesystem::path IconLibrary() { return BuildBinDir() / "Corvane.dll"; }
/// Reduced builds: "v1" (interface version 1, only the called routines) and
/// "bare" (only version).
inline std::filesystem::path IconLibraryVariant(const std::string& variant) {
  return BuildBinDir() / ".." / "iconlib-test" / variant / "Corvane.dll";
}

/// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnel-corv-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  /// Makes folder rel (with parents) and returns it with a final "/".
  std::string Folder(const std::string& rel) const {
    std::filesystem::create_directories(path_ / rel);
    return (path_ / rel).string() + "/";
  }
  /// Copies the library file lib into folder rel.
  void Put(const std::filesystem::path& lib, const std::string& rel) const {
    std::filesystem::copy_file(lib, Folder(rel) + "Corvane.dll");
  }

 private:
  std::filesystem::path path_;
};
