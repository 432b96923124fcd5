/*
 * Prepares and runs tarnelc as a child process. The constructor logs the admin in and builds a
 * program folder holding a copy of the binary and its two text files. Run starts the program
 * through the shell on this home. RunEachIteration measures the children's CPU time around a
 * benchmark loop.
 */
#include "bench/support/TarnelcProgram.h"

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/support/BenchHome.h"
#include "platform/client/DirClientAdmin.h"

namespace fs = std::filesystem;

namespace tarnel::bench {

TarnelcProgram::TarnelcProgram(const BenchHome& home, const std::string& tree)
    : home_(home.Path()), programDir_(home.Path() + "/program") {
  const std::string admin = "admin." + tree;
  dirclient::SetPassword(tree, admin, "bench");
  dirclient::Login(tree, admin, "bench");
  fs::create_directories(programDir_);
  fs::copy_file(fs::path(TARNEL_BIN_DIR) / "tarnelc", programDir_ + "/tarnelc");
  std::ofstream(programDir_ + "/Tarnel.ini") << "[" << tree << "]\nAttribute=L\n";
  std::ofstream(programDir_ + "/mappings.dat") << "sn=Surname\n";
}

void TarnelcProgram::Run(const std::string& arguments) const {
  // Each bench has its own home; the environment names the last one made.
  const std::string command = "DIRCLIENT_HOME=" + home_ + " " + programDir_ + "/tarnelc " + arguments +
                              " >/dev/null 2>" + home_ + "/err";
  // std::system returns the shell's status, so a nonzero tarnelc exit or a shell that fails to
  // start both throw. Standard error is kept in the home's err file.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("tarnelc failed: " + command);
}

namespace {

double ChildCpuSeconds() {
  rusage usage{};
  // RUSAGE_CHILDREN counts only children that have ended and been waited for, which std::system
  // does before it returns.
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

void RunEachIteration(benchmark::State& state, const std::function<void()>& run) {
  const double before = ChildCpuSeconds();
  for (auto _ : state) run();
  // The CPU time spent during the loop is divided by the iterations: 6 seconds over 3 runs reports
  // 2.
  if (state.iterations() > 0)
    state.counters["cpu_s"] = (ChildCpuSeconds() - before) / static_cast<double>(state.iterations());
}

std::string AdminEntryLdif(const std::string& organization) {
  return "dn: cn=admin,o=" + organization + "\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n";
}

}  // namespace tarnel::bench
