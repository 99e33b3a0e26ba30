/*
 * Turns the date combo index into a pair of report date texts counted back from one reading of
 * today, and the delay combo index into a fixed wait in milliseconds.
 */
#include "queries/report_dates.h"

namespace korvalo {

DateRange dateRangeOfChoice(int choice, const Clock& clock) {
    int startBack = 0;
    int endBack = 0;
    switch (choice) {
        case 0:
            startBack = endBack = 1;
            break;
        case 1:
            startBack = endBack = 2;
            break;
        case 2:
            // The week runs from seven days back to yesterday; an unlisted index returns two empty
            // texts before the clock is read.
            startBack = 7;
            endBack = 1;
            break;
        default:
            return {};
    }
    // One reading of the clock, so a range computed across midnight stays consistent.
    const LocalDateTime today = clock.now();
    return {reportDateText(today, startBack), reportDateText(today, endBack)};
}

int requestDelayMs(int choice) {
    switch (choice) {
        case 1:
            return 3000;
        case 2:
            return 5000;
        default:
            return 0;
    }
}

}  // namespace korvalo
