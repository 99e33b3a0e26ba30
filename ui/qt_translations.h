// Qt's own texts (file dialog, message-box buttons) in Chinese.
#pragma once

#include <QString>

namespace korvalo::ui {

// Installs Qt's zh_CN translations from `folder` (default: Qt's translations folder) into the
// running application. False, and nothing changed, when they cannot be loaded.
bool installQtChineseTranslations(const QString& folder = {});

}  // namespace korvalo::ui
