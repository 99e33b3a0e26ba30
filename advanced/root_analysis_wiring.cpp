/*
 * Adds the root-analysis item to the context menus of the advanced window's batch and related
 * result lists, each item bound to its own list and list kind.
 */
#include "advanced/root_analysis_wiring.h"

#include "advanced/advanced_window.h"
#include "insight/root_analysis_window.h"

namespace korvalo {

void wireRootAnalysis(AdvancedWindow& window) {
    insight::addRootAnalysisItem(window.batchMenu(), window.batchList(),
                                 lists::ResultListKind::Batch, &window);
    insight::addRootAnalysisItem(window.relatedMenu(), window.relatedList(),
                                 lists::ResultListKind::Related, &window);
}

}  // namespace korvalo
