// "词根分析" on the context menus of the batch and related lists of the advanced window.
#pragma once

namespace korvalo {

class AdvancedWindow;

void wireRootAnalysis(AdvancedWindow& window);

}  // namespace korvalo
