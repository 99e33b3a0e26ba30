// Closing the main window ends the program, whatever else is open or waiting:
//  - a close request from the desktop (WM_DELETE_WINDOW on X11) reaches the main window even
//    while a message box holds the program modal, where the toolkit would drop it;
//  - once the main window is closed the program has a fixed time to end; a step that waits
//    longer (a worker blocked where no abort reaches it) does not keep it alive: the process
//    then ends without tearing down the windows that worker may still use.
#pragma once

#include <QMainWindow>
#include <memory>

namespace korvalo {

// How long the program may take to end after its main window is closed.
inline constexpr int kProgramEndDeadlineMs = 700;

// Lives for the whole of main(), declared before anything it must outlast: its end (after
// every other object of main() is gone) says the program ended in time.
class ProgramEnd {
  public:
    ProgramEnd();
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    // Lets the desktop's close requests for `window` through to it whatever holds the
    // program modal.
    void watch(QMainWindow& window);
    // Starts the deadline (once); called as the main window closes.
    void startDeadline();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace korvalo
