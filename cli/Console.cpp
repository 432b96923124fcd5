/*
 * Writes tarnelc's lines to the two given streams, each line flushed by std::endl.
 */
#include "cli/Console.h"

void Console::Line(const std::string& text) { out_ << text << std::endl; }

void Console::ErrorLine(const std::string& text) { err_ << text << std::endl; }
