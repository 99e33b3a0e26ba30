/*
 * Keeps one run's base delay, draws each wait from it with a seeded Mersenne Twister, and grows
 * the base on risk signals.
 */
#include "queries/request_pacing.h"

#include <algorithm>
#include <cmath>

namespace korvalo {

RequestPacing::RequestPacing(int chosenMs, std::uint32_t seed)
    : base_(std::max(0, chosenMs)), random_(seed) {}

int RequestPacing::nextDelayMs() {
    if (base_ <= 0) return 0;
    std::uniform_real_distribution<double> spread(0.7, 1.3);
    return static_cast<int>(std::lround(base_ * spread(random_)));
}

void RequestPacing::riskSignal() {
    // E.g. 3000 -> 6000 -> 12000 and so on, capped at 60000; a zero base jumps to 3000.
    base_ = base_ <= 0 ? kDelayAfterSignalMs : std::min(kMaxRequestDelayMs, base_ * 2);
}

}  // namespace korvalo
