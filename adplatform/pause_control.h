// The pause and stop flags of the keyword batch job, written from the window thread.
// Each writer sets its flag and then notifies the shared condition variable under its mutex,
// so a paused worker sleeps instead of spinning and never misses a change.
#pragma once

namespace korvalo {

void requestPause();   // menu "暂停"
void requestResume();  // menu "开始"
void requestStop();    // menu "结束"
// Both flags back to 0; done by each start of the batch job.
void resetPauseAndStop();

}  // namespace korvalo
