// The icons of the library: one per class of the directory schema, plus the
// library's own names ("tree root" is the class Tree Root, "Unknown2" the
// fallback) and the "-posixAccount" and "-apple" variants of the person classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/iconlib/IconCanvas.h"

namespace corvane {

struct NamedIcon {
  std::string name;
  IconCanvas image;
};

/// Every icon in strip order, drawn once on first use.
const std::vector<NamedIcon>& Icons();

/// Index of the icon called name, compared without regard to the case of
/// A to Z; -1 when there is none.
int32_t FindIcon(std::string_view name);

}  // namespace corvane
