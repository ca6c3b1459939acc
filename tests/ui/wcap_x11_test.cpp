// The capture window's "Mojirenのみ取得" on a real X server: a virtual display (Xvfb) of this
// test's own, a window of class "Tmojiren2e" made with xcb, looked up by its class and copied
// where it lies on the screen. Skipped when Xvfb is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <string>

#include "app/scriv_application.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_wcap.h"

namespace {

pid_t g_xvfb = -1;
bool g_haveX = false;

// Starts Xvfb on a free display; true when it reported its display number within 10 s. The
// server ends with this process (even when it crashes) and keeps none of its output streams,
// so that a test runner reading this process's output is not left waiting for the server.
bool StartXvfb() {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                        "1024x768x24",   "-nolisten",  "tcp",      nullptr};
  const pid_t parent = ::getpid();
  g_xvfb = ::fork();  // before any thread of the test starts
  if (g_xvfb == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    for (int target : {0, 1, 2}) ::dup2(null, target);
    ::close(fds[0]);
    ::execv(argv[0], const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (g_xvfb < 0) {
    ::close(fds[0]);
    g_xvfb = -1;
    return false;
  }
  std::string display;
  pollfd p{fds[0], POLLIN, 0};
  while (display.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    display.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (display.find('\n') == std::string::npos) return false;
  display.resize(display.find('\n'));
  ::setenv("DISPLAY", (":" + display).c_str(), 1);
  return true;
}

void StopXvfb() {
  if (g_xvfb <= 0) return;
  ::kill(g_xvfb, SIGTERM);
  int st = 0;
  for (int i = 0; i < 200 && ::waitpid(g_xvfb, &st, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(g_xvfb, &st, WNOHANG) == 0) {
    ::kill(g_xvfb, SIGKILL);
    ::waitpid(g_xvfb, &st, 0);
  }
}

// A window of the given class on the X server, red, mapped at (x, y).
class XWindow {
 public:
  XWindow(const char* cls, int x, int y, int w, int h) {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    const uint32_t values[] = {0xFF0000u, 1u};  // red; override-redirect keeps (x, y)
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, s->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const std::string wmClass = std::string("mojiren") + '\0' + cls + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    xcb_map_window(c_, id_);
    xcb_clear_area(c_, 0, id_, 0, 0, 0, 0);
    xcb_aux_sync();
  }
  ~XWindow() {
    xcb_destroy_window(c_, id_);
    xcb_flush(c_);
    xcb_disconnect(c_);
  }

 private:
  void xcb_aux_sync() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  xcb_connection_t* c_;
  xcb_window_t id_;
};

class WcapX11Test : public ShellTest {
 protected:
  void SetUp() override {
    if (!g_haveX) GTEST_SKIP() << "no Xvfb";
    ShellTest::SetUp();
  }
};

TEST_F(WcapX11Test, MojirenWindowIsFoundByItsClass) {
  XWindow mojiren(TScrivW::kMojirenClass, 100, 150, 300, 200);
  XWindow other("Other", 500, 500, 50, 50);
  const auto found = FindWindowByClass(TScrivW::kMojirenClass);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->rect, QRect(100, 150, 300, 200));
  EXPECT_EQ(FindWindowByClass("Nothing"), std::nullopt);
}

TEST_F(WcapX11Test, MojirenOnlyCopiesThatWindowWhereItIs) {
  Start();
  TScrivW& w = *windows_->ScrivW;
  w.show();
  XWindow mojiren(TScrivW::kMojirenClass, 100, 150, 300, 200);
  QCoreApplication::processEvents();
  w.getMojirenOnly->setChecked(true);
  w.Button1Click();
  ASSERT_TRUE(w.SourceWasWindow());
  EXPECT_EQ(w.SourceRect(), QRect(100, 150, 300, 200));
  const int top = w.Panel1->height();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w.BackGround.size(), QSize(screen.width(), screen.height() - top));
  // The window's pixels line up with the screen below the toolbar; the rest is white.
  EXPECT_EQ(w.BackGround.pixelColor(110, 150 - top + 10), QColor(255, 0, 0));
  EXPECT_EQ(w.BackGround.pixelColor(390, 150 - top + 190), QColor(255, 0, 0));
  EXPECT_EQ(w.BackGround.pixelColor(50, 50), QColor(Qt::white));

  // Unchecked: the whole screen, the red window in it.
  w.getMojirenOnly->setChecked(false);
  w.Button1Click();
  EXPECT_FALSE(w.SourceWasWindow());
  EXPECT_EQ(w.BackGround.pixelColor(110, 150 - top + 10), QColor(255, 0, 0));
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;  // test discovery lists the tests: no display needed
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  ::testing::InitGoogleTest(&argc, argv);
  g_haveX = !listing && StartXvfb();
  qputenv("QT_QPA_PLATFORM", g_haveX ? "xcb" : "offscreen");
  // No session bus on the virtual display: the X11 platform plugin would try to start one
  // (and keep a buffer of that attempt to the end).
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  int rc;
  {
    scriv::ScrivApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  StopXvfb();
  return rc;
}
