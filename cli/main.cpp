// tarnelc: re-runs the stored queries of one group, or of every group named in
// a file, and updates the groups' members.
#include <iostream>

#include "cli/UpdaterMain.h"
#include "platform/os/ProgramFolder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return UpdaterMain(args, ProgramFolder(), std::cout, std::cerr);
}
