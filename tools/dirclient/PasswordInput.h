// Reading a password for login and passwd: from the terminal without echo, or
// the first line of standard input when that is not a terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace dirclient::tool {

/// The first line of in without its line end (LF or CR LF); nullopt when in
/// holds no line at all (empty input).
std::optional<std::string> ReadPasswordLine(std::istream& in);

/// Prompts with text on prompt, reads one line from in (the terminal on
/// standard input) with echo switched off (switched back on also when reading
/// fails) and ends the prompt's line; nullopt at end of input.
std::optional<std::string> ReadPasswordFromTerminal(std::istream& in, std::ostream& prompt,
                                                    const std::string& text);

}  // namespace dirclient::tool
