/*
 * Finds and loads the icon library, binds its exported routines by name into the file-wide
 * Binding, and sends every wrapper through it. A load fills a local Binding and publishes it only
 * after all lookups are done. Freeing the bound module clears the Binding before unloading, so
 * that a wrapper returns kErrIconRoutineMissing instead of calling into an unloaded module. A
 * later load replaces the routines of an earlier one.
 */
#include "directory/Corv.h"

#include <dlfcn.h>

#include "platform/iconlib/CorvaneApi.h"
#include "platform/os/ElfFile.h"
#include "platform/os/Files.h"
#include "platform/os/ProgramFolder.h"

namespace {

const char kLibraryName[] = "Corvane.dll";

// The routines of the loaded library; null when it lacks them.
struct Binding {
  CorvModule module = nullptr;
  corv_version_fn version = nullptr;
  corv_subversion_fn subversion = nullptr;
  corv_get_icons_image_fn getIconsImage = nullptr;
  corv_get_icons_fn getIcons = nullptr;
  corv_get_icon_name_fn getIconName = nullptr;
  corv_get_nr_icon_fn getNrIcon = nullptr;
  corv_set_path_fn setPath = nullptr;
  corv_set_value_fn setValue = nullptr;
  corv_get_value_fn getValue = nullptr;
  corv_get_image_fn getImage = nullptr;
  corv_free_image_fn freeImage = nullptr;
};

Binding bound;

template <class Fn>
void Bind(CorvModule module, const char* name, Fn& fn) {
  // dlsym gives null for a name the library lacks, which leaves that routine unbound.
  fn = reinterpret_cast<Fn>(dlsym(module, name));
}

// The write callback handed to get_icons_image; owner is the vector given to GetIconsImage. A
// zero-length write succeeds even with null data.
int32_t AppendToVector(void* owner, const void* data, uint32_t size) {
  if (size == 0) return 0;
  if (data == nullptr) return -1;
  auto* stream = static_cast<std::vector<uint8_t>*>(owner);
  const auto* bytes = static_cast<const uint8_t*>(data);
  try {
    stream->insert(stream->end(), bytes, bytes + size);
  } catch (...) {
    return -1;  // out of memory: the library reports the refused write
  }
  return 0;
}

}  // namespace

std::string IconLibraryPath(const std::string& programDir) {
  std::string dir = programDir;
  // Example: "/opt/tarnel/bin/" without the file loses its final slash, is cut after the last "/"
  // to "/opt/tarnel/", and gives "/opt/tarnel/libs/Corvane.dll".
  if (!FileExists(dir + kLibraryName)) {
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    size_t slash = dir.rfind('/');
    dir = (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + "libs/";
  }
  std::string path = dir + kLibraryName;
  return path.find('/') == std::string::npos ? "./" + path : path;
}

CorvModule LoadIconLibraryFrom(const std::string& programDir) {
  const std::string path = IconLibraryPath(programDir);
  // The loader crashes on a truncated or damaged file: such a one counts as missing.
  if (!IsWholeSharedLibrary(path)) return nullptr;
  CorvModule module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;

  Binding b;
  b.module = module;
  Bind(module, "version", b.version);
  Bind(module, "subversion", b.subversion);
  Bind(module, "get_icons_image", b.getIconsImage);
  Bind(module, "get_icons", b.getIcons);
  Bind(module, "get_icon_name", b.getIconName);
  Bind(module, "get_nr_icon", b.getNrIcon);
  Bind(module, "set_path", b.setPath);
  // Optional routines are looked up only when version() reports above 1 (the value routines) or
  // above 2 (the image routines); each check calls version() again.
  if (b.version != nullptr && b.version() > 1) {
    Bind(module, "set_value", b.setValue);
    Bind(module, "get_value", b.getValue);
  }
  if (b.version != nullptr && b.version() > 2) {
    Bind(module, "get_image", b.getImage);
    Bind(module, "free_image", b.freeImage);
  }
  bound = b;
  // set_path gets the folder part of path, with its final "/".
  if (bound.setPath != nullptr) bound.setPath(path.substr(0, path.rfind('/') + 1).c_str());
  return module;
}

CorvModule LoadIconLibrary() { return LoadIconLibraryFrom(ProgramFolder()); }

void FreeIconLibrary(CorvModule h) {
  if (h == nullptr) return;
  // Freeing a module that is not the bound one leaves the bound routines in place.
  if (h == bound.module) bound = Binding{};
  dlclose(h);
}

int32_t GetIconsImage(std::vector<uint8_t>& stream) {
  if (bound.getIconsImage == nullptr) return kErrIconRoutineMissing;
  CorvStream s{&stream, &AppendToVector};
  return bound.getIconsImage(&s);
}

int32_t GetIconNumber(const std::string& name) {
  if (bound.getNrIcon == nullptr) return kErrIconRoutineMissing;
  return bound.getNrIcon(name.c_str());
}
