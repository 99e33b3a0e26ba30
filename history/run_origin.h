// Where a run is made: the machine, the system user and this start of the program, and
// whether a program that held a queued run on this machine still runs.
#pragma once

#include <string>

#include "text/text.h"

namespace korvalo::history {

// The machine's name and the user's login name, as GBK text ("" when the system will not say).
Text thisMachine();
Text thisUser();
long long thisProcessId();
// True while the process `pid` of this machine runs (or cannot be asked about).
bool processRuns(long long pid);

}  // namespace korvalo::history
