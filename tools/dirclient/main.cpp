// dirclient: see `dirclient --help`.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/dirclient/Commands.h"

int main(int argc, char** argv) {
  // Drops argv[0], the program name, since RunDirclient takes only the arguments after it.
  std::vector<std::string> args(argv + 1, argv + argc);
  // isatty returns 1 only for a terminal, and that result decides whether passwords are read
  // without echo.
  dirclient::tool::ToolStreams io{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1};
  return dirclient::tool::RunDirclient(args, io);
}
