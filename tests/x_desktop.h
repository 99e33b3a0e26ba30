// Driving the program's windows from outside, as a seller's desktop does: a real window
// manager (openbox) on the X display the test runs on (xvfb-run), windows found by title,
// clicks and keys through xdotool, and the window manager's close request (WM_DELETE_WINDOW)
// through wmctrl, or sent straight to the window where no window manager runs.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace korvalo::testing {

class XDesktop {
  public:
    // Starts the window manager; ready() tells whether it runs.
    XDesktop();
    ~XDesktop();
    bool ready() const { return ready_; }

    // The first window whose title contains `title`, waiting up to `ms`; 0 when none.
    static unsigned long findWindow(const QString& title, int ms = 10000);
    // Whether a window with that title is mapped now.
    static bool windowShown(const QString& title);
    // Left (or right) click at x,y inside the window.
    static void click(unsigned long window, int x, int y, int button = 1);
    // Keys (xdotool names: "Tab", "Return", "ctrl+Tab") to the focused window.
    static void key(const QString& keys);
    static void type(const QString& text);
    // The window manager asks the window to close.
    static void requestClose(unsigned long window);
    // The close request as a window manager sends it, without one: a WM_DELETE_WINDOW client
    // message straight to the window. False when the display cannot be reached.
    static bool sendDeleteWindow(unsigned long window);
    static void minimize(unsigned long window);

  private:
    std::unique_ptr<QProcess> manager_;
    bool ready_ = false;
};

// A test suite whose tests share one window manager for the whole run, as on a seller's
// desktop.
class DesktopSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { desktop = new XDesktop; }
    static void TearDownTestSuite() {
        delete desktop;
        desktop = nullptr;
    }
    static inline XDesktop* desktop = nullptr;
};

}  // namespace korvalo::testing
