// The whole program: the built Tarnel under Xvfb on the demo tree comes up,
// gets through its start-up and closes cleanly when asked to end.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/desktop/DesktopFixture.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// A started child process; killed and reaped when still running at the end.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const { kill(pid_, sig); }
  /// The exit status once the child ended within timeout; nullopt otherwise.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

/// Our environment without the variables named, plus extra.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (std::find(drop.begin(), drop.end(), name) == drop.end()) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

}  // namespace

class WholeProgramTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (!fs::exists(kXvfb))
      GTEST_SKIP() << "Xvfb is not installed (make deps installs it): whole-program test skipped";
    display_ = ":" + std::to_string(200 + getpid() % 500);
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    server_ = std::make_unique<Child>(
        std::vector<std::string>{kXvfb, display_, "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
        EnvironmentWith({}, {}));
    ASSERT_TRUE(server_->Started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 10s)) << "Xvfb did not come up";
  }
  void TearDown() override {
    if (server_) {
      server_->Signal(SIGTERM);
      server_->WaitFor(5s);
    }
    DesktopTest::TearDown();
  }
  /// Tarnel started on the display from program.
  std::unique_ptr<Child> StartTarnel(const std::string& program) {
    auto tarnel = std::make_unique<Child>(std::vector<std::string>{program},
                                          EnvironmentWith({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"},
                                                          {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
    EXPECT_TRUE(tarnel->Started());
    return tarnel;
  }
  /// Ends tarnel with SIGTERM, which must end it in order (exit code 0).
  static void ExpectEndsInOrderOnSigterm(Child& tarnel) {
    tarnel.Signal(SIGTERM);
    std::optional<int> status = tarnel.WaitFor(20s);
    ASSERT_TRUE(status.has_value()) << "Tarnel did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  static constexpr const char* kXvfb = "/usr/bin/Xvfb";
  std::string display_;
  std::unique_ptr<Child> server_;
};

TEST_F(WholeProgramTest, TarnelStartsOnTheDemoTreeUnderXvfbAndEndsCleanly) {
  UseDemoTree();
  std::unique_ptr<Child> tarnel = StartTarnel(TARNEL_BIN_DIR "/Tarnel");
  // The start-up writes testnoc.log into the current folder (ours, the
  // program folder) once it reaches the icons: the tree was found.
  ASSERT_TRUE(WaitUntil([&] { return TestLog() == "Start init icons\r\nFind the special icons\r\n"; }, 20s))
      << "the start-up did not reach the icons; testnoc.log holds: " << TestLog();
  std::this_thread::sleep_for(300ms);  // the steps after the icons
  ExpectEndsInOrderOnSigterm(*tarnel);
}

// The start-up shows the error of a mappings.dat that is a FIFO, right after
// the icons, and waits for its OK: SIGTERM closes that box and the program.
TEST_F(WholeProgramTest, SigtermWhileAMessageBoxIsOpenEndsInOrder) {
  UseDemoTree();
  // Tarnel reads its files from its own folder: a copy of it in ours.
  for (const char* file : {"Tarnel", "Corvane.dll"})
    fs::copy_file(std::string(TARNEL_BIN_DIR "/") + file, ProgramDir() + file);
  fs::remove(ProgramDir() + "mappings.dat");
  ASSERT_EQ(mkfifo((ProgramDir() + "mappings.dat").c_str(), 0600), 0);
  std::unique_ptr<Child> tarnel = StartTarnel(ProgramDir() + "Tarnel");
  ASSERT_TRUE(WaitUntil([&] { return TestLog() == "Start init icons\r\nFind the special icons\r\n"; }, 20s))
      << "the start-up did not reach the icons; testnoc.log holds: " << TestLog();
  std::this_thread::sleep_for(1s);  // the class cache, then the box
  ExpectEndsInOrderOnSigterm(*tarnel);
}
