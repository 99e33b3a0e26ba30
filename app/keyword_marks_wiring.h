// The advanced window's result lists meet the book of the product chosen in the main window:
// marks in the keyword cells, the switch "隐藏已删除关键词" on each page, and the context-menu
// commands "加入关键词记录" and "记为优质关键词".
#pragma once

#include "text/clock.h"

namespace korvalo {

class AdvancedWindow;
namespace ui {
class MainWindow;
}
namespace lists {
class KeywordMarkSource;
}

// The one mark source of a main window (made on first use, owned by the window), following
// its plan and product choice. Every marked list of the program shares it.
lists::KeywordMarkSource* keywordMarksOf(ui::MainWindow& mainWindow, const Clock& clock);

// Marks the regional, batch and related lists, puts the switch on their pages and the two
// book commands into their context menus. Call once after the window is built.
void wireKeywordMarks(AdvancedWindow& window, lists::KeywordMarkSource* marks);

}  // namespace korvalo
