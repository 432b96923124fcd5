// Everything one tarnelc run works with: the console, the engine's state and
// message channel, and the options of the command line.
#pragma once

#include "cli/Console.h"
#include "cli/ConsoleFrontEnd.h"
#include "cli/Options.h"
#include "engine/EngineState.h"

struct Updater {
  explicit Updater(Console& c) : console(c), frontEnd(c) {}
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  Console& console;
  ConsoleFrontEnd frontEnd;
  EngineState state;
  UpdaterOptions opts;
};
