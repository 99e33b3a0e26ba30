// What the user is told when a store operation did not go through.
#pragma once

#include <QString>

class QWidget;

#include "book/record_store.h"

namespace korvalo::ui {

// The message for a refusal or failure; empty when there is nothing to say (done, or an
// empty input that stops silently).
QString storeProblemMessage(const StoreResult& result);

// Shows storeProblemMessage(result), if any: a refusal or failure in the warning box, the
// plain request to choose a plan and a product id in the ordinary message box.
void showStoreProblem(QWidget* parent, const StoreResult& result);

// What the user is told when another copy of the program kept the data folder locked.
QString dataFolderBusyMessage();

}  // namespace korvalo::ui
