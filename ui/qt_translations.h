// Qt's own texts (file dialog, message-box buttons) in Chinese.
#pragma once

#include <QString>

namespace korvalo::ui {

// Installs Qt's zh_CN translations from `folder` (default: Qt's translations folder) into the
// running application: Qt's base module catalogue, or else the merged catalogue that windeployqt
// leaves beside a deployed program. False, and nothing changed, when they cannot be loaded.
bool installQtChineseTranslations(const QString& folder = {});

}  // namespace korvalo::ui
