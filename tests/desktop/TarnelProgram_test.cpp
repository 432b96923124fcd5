// The whole program: the built Tarnel under Xvfb on the demo tree comes up,
// gets through its start-up and closes cleanly when asked to end; an open
// dialog minimised and restored as a window manager does stays as it was.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "desktop/MainWindow.h"
#include "desktop/SettingsDialog.h"
#include "tests/desktop/DesktopFixture.h"

#ifdef TARNEL_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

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

#ifdef TARNEL_HAVE_X11
/// A small X client that plays the window manager's part: finds top-level
/// windows by title, iconifies and restores them as a window manager does
/// (the ICCCM state, then unmap; map, then the state), and sends clicks
/// and keys to them.
class XClient {
 public:
  explicit XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // A window may go between the listing and a question about it: such a
    // question simply fails instead of ending the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The answers to our pings come through the root window.
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask);
  }
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Connected() const { return display_ != nullptr; }
  /// The mapped top-level window whose title is title, or begins with it
  /// unless exact; 0 for none.
  Window Find(const std::string& title, bool exact = false) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        const std::string shown = name;
        const bool matches = exact ? shown == title : shown.rfind(title, 0) == 0;
        if (matches && Mapped(children[i])) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  bool Mapped(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }
  /// Iconify and Restore return once the program has handled the change:
  /// it answers a ping sent after it only then.
  bool Iconify(Window w) {
    SetState(w, IconicState);
    XUnmapWindow(display_, w);
    return Ping(w);
  }
  bool Restore(Window w) {
    XMapWindow(display_, w);
    SetState(w, NormalState);
    return Ping(w);
  }
  void Click(Window w, QPoint at) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.xbutton = {type,
                   0,
                   True,
                   display_,
                   w,
                   DefaultRootWindow(display_),
                   0,
                   CurrentTime,
                   at.x(),
                   at.y(),
                   0,
                   0,
                   type == ButtonPress ? 0u : Button1Mask,
                   Button1,
                   True};
      XSendEvent(display_, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
      XSync(display_, False);
    }
  }
  void PressReturn(Window w) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey = {type, 0, True, display_, w, DefaultRootWindow(display_),           0,   CurrentTime,
                1,    1, 0,    0,        0, XKeysymToKeycode(display_, XK_Return), True};
      XSendEvent(display_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
      XSync(display_, False);
    }
  }

 private:
  /// A window manager's ping of w; true once the program answered it.
  bool Ping(Window w) {
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = ++pings_;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
    return WaitUntil(
        [&] {
          while (XPending(display_)) {
            XEvent answer;
            XNextEvent(display_, &answer);
            if (answer.type == ClientMessage && answer.xclient.data.l[0] == static_cast<long>(ping) &&
                answer.xclient.data.l[1] == pings_)
              return true;
          }
          return false;
        },
        10s);
  }
  void SetState(Window w, long state) {
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    long data[2] = {state, 0};
    XChangeProperty(display_, w, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 2);
  }

  Display* display_;
  long pings_ = 0;
};
#endif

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
// the icons, and waits for its OK: SIGTERM, sent once the box is on the
// screen, closes that box and the program.
TEST_F(WholeProgramTest, SigtermWhileAMessageBoxIsOpenEndsInOrder) {
#ifndef TARNEL_HAVE_X11
  GTEST_SKIP() << "built without the X11 headers: the test cannot see the message box open";
#else
  UseDemoTree();
  // Tarnel reads its files from its own folder: a copy of it in ours.
  for (const char* file : {"Tarnel", "Corvane.dll"})
    fs::copy_file(std::string(TARNEL_BIN_DIR "/") + file, ProgramDir() + file);
  fs::remove(ProgramDir() + "mappings.dat");
  ASSERT_EQ(mkfifo((ProgramDir() + "mappings.dat").c_str(), 0600), 0);
  XClient x(display_);
  ASSERT_TRUE(x.Connected());
  std::unique_ptr<Child> tarnel = StartTarnel(ProgramDir() + "Tarnel");
  // The box is titled "Tarnel" alone; the main window's title goes on.
  ASSERT_TRUE(WaitUntil([&] { return x.Find("Tarnel", true) != 0; }, 20s))
      << "no message box opened; testnoc.log holds: " << TestLog();
  ExpectEndsInOrderOnSigterm(*tarnel);
#endif
}

#ifdef TARNEL_HAVE_X11
/// The centre of widget in its window, as this process lays the windows out:
/// the same style and fonts as the child's under Xvfb.
QPoint CentreInWindow(QWidget* widget) { return widget->mapTo(widget->window(), widget->rect().center()); }

TEST_F(WholeProgramTest, TheSettingsDialogMinimisedAndRestoredKeepsItsContext) {
  UseDemoTree();
  std::unique_ptr<Child> tarnel = StartTarnel(TARNEL_BIN_DIR "/Tarnel");
  ASSERT_TRUE(WaitUntil([&] { return TestLog() == "Start init icons\r\nFind the special icons\r\n"; }, 20s))
      << "the start-up did not reach the icons; testnoc.log holds: " << TestLog();
  std::this_thread::sleep_for(300ms);  // the steps after the icons
  ASSERT_TRUE(MakeProgram());
  TForm1& layout = *program->Form1;
  layout.findChild<QTimer*>("start")->stop();
  layout.show();
  auto* toolbar = layout.findChild<QToolBar*>("ToolBar1");
  const QPoint settingsButton =
      CentreInWindow(toolbar->widgetForAction(layout.findChild<QAction*>("settings")));

  XClient x(display_);
  ASSERT_TRUE(x.Connected());
  const Window main = x.Find("Tarnel v1.03 - CORP");
  ASSERT_NE(main, 0u) << "no main window";
  x.Click(main, settingsButton);
  Window settings = 0;
  ASSERT_TRUE(WaitUntil([&] { return (settings = x.Find("Settings for tree: CORP")) != 0; }, 10s))
      << "the settings dialog did not open";

  ASSERT_TRUE(x.Iconify(settings)) << "no answer to the ping after the iconify";
  ASSERT_TRUE(x.Restore(settings)) << "no answer to the ping after the restore";
  ASSERT_TRUE(x.Mapped(settings));
  // OK tests the top with the dialog's context: it closes only while the
  // context is set, with no message box ("Tarnel") on the way.
  x.PressReturn(settings);
  EXPECT_TRUE(WaitUntil([&] { return !x.Mapped(settings); }, 10s)) << "OK did not close the settings dialog";
  EXPECT_EQ(x.Find("Tarnel", true), 0u) << "a message box showed";
  ExpectEndsInOrderOnSigterm(*tarnel);
}
#endif
