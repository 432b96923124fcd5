// The console labels of the member markers in tarnelc's verbose lines.
#pragma once

#include <string>

/// "Ok   " (5 characters) for 0, "Rem   ", "Add   ", "Excl  ", "Incl  " (6) for
/// 1 to 4; "" for any other value.
std::string MarkerLabel(int marker);

/// The verbose line of one entry: three blanks, the label, the name.
std::string VerboseLine(int marker, const std::string& name);
