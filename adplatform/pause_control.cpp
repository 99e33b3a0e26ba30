/*
 * Each request writes one or both flags under the shared flags mutex, a negative argument leaving
 * that flag unchanged, then wakes every waiter after releasing the mutex.
 */
#include "adplatform/pause_control.h"

#include "app/shared_state.h"

namespace korvalo {
namespace {

void writeFlags(int pause, int stop) {
    SharedState& s = sharedState();
    {
        std::lock_guard guard(s.flagsMutex);
        if (pause >= 0) s.pauseFlag.store(pause);
        if (stop >= 0) s.stopFlag.store(stop);
    }
    s.flagsChanged.notify_all();
}

}  // namespace

void requestPause() {
    writeFlags(1, -1);
}
void requestResume() {
    writeFlags(0, -1);
}
void requestStop() {
    writeFlags(-1, 1);
}
void resetPauseAndStop() {
    writeFlags(0, 0);
}

}  // namespace korvalo
