// What the user is told when a store operation did not go through.
#pragma once

#include <QString>

#include "book/record_store.h"

namespace korvalo::ui {

// The message for a refusal or failure; empty when there is nothing to say (done, or an
// empty input that stops silently).
QString storeProblemMessage(const StoreResult& result);

}  // namespace korvalo::ui
