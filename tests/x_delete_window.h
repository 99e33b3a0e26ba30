// The close request a window manager sends (a WM_DELETE_WINDOW client message), sent straight
// to an X window. Kept apart from every Qt header: Xlib's macros (Status, None, Bool) clash
// with Qt's names.
#pragma once

namespace korvalo::testing {

// False when the display cannot be reached.
bool sendWmDeleteWindow(unsigned long window);

}  // namespace korvalo::testing
