// Binds the ad platform's windows to the main window: 按钮2 opens the login window (in its
// own process; pressed again, it brings that window forward) or, once logged in, the advanced
// window; a login sets the caption "已登录直通车".
#pragma once

#include <QString>
#include <functional>

#include "text/clock.h"

namespace korvalo {

class AdvancedWindow;
namespace ui {
class MainWindow;
}

// Call once after creating the main window. `setUpAdvancedWindow` runs once on the advanced
// window when it is first created (the query jobs register themselves there). The advanced
// window is created on first use and kept, with its lists, until the program ends; its jobs
// are cancelled when the application is about to quit. `loginProgram` is the login browser
// program (default: korvalo-login beside the running program).
void connectPlatform(ui::MainWindow& mainWindow, const Clock& clock,
                     std::function<void(AdvancedWindow&)> setUpAdvancedWindow = {},
                     QString loginProgram = {});

}  // namespace korvalo
