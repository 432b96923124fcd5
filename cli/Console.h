// The one writer of tarnelc's console output. Every line the program writes
// goes through a Console, so tests can run the program in-process with their
// own streams.
#pragma once

#include <ostream>
#include <string>

class Console {
 public:
  Console(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  /// One line on standard output, flushed at once so that the lines keep
  /// their order with anything written to standard error.
  void Line(const std::string& text);
  /// Text on standard error, ended by a line end: the report of an
  /// exception that ended the run, whose lines text separates by "\n".
  void ErrorLine(const std::string& text);

 private:
  std::ostream& out_;
  std::ostream& err_;
};
