/*
 * Maps marker numbers 0 to 4 to padded console labels and builds each indented verbose line from
 * the label and the entry name.
 */
#include "cli/MarkerLabels.h"

#include <array>

std::string MarkerLabel(int marker) {
  static const std::array<const char*, 5> labels = {"Ok   ", "Rem   ", "Add   ", "Excl  ", "Incl  "};
  if (marker < 0 || marker >= static_cast<int>(labels.size())) return "";
  return labels[static_cast<size_t>(marker)];
}

std::string VerboseLine(int marker, const std::string& name) { return "   " + MarkerLabel(marker) + name; }
