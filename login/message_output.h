// The login program's messages travel over its standard output, and nothing else may: libraries
// and the browser engine print to standard output now and then, and a stray line in the pipe
// would be read as a message or break the reader. The pipe to the program is moved to a
// descriptor of its own; standard output then points at standard error, and where the program
// has none (a windowed parent on Windows passes none), both point at the null device.
#pragma once

namespace korvalo::loginpipe {

// The descriptor of the pipe to the program (binary on Windows), or -1 when standard output
// was not open or could not be moved away from the pipe.
int takeStandardOutputForMessages();

}  // namespace korvalo::loginpipe
