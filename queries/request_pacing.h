// The wait between a run's requests: the chosen delay with a random spread of +-30%, so the
// requests do not tick like a clock, doubled after each risk signal up to a cap.
#pragma once

#include <cstdint>
#include <random>

namespace korvalo {

inline constexpr int kMaxRequestDelayMs = 60000;
// After a risk signal a run without delay waits at least this long between requests.
inline constexpr int kDelayAfterSignalMs = 3000;

class RequestPacing {
  public:
    RequestPacing(int chosenMs, std::uint32_t seed = std::random_device{}());

    // The next wait: 0 while the base is 0, else uniform in [0.7, 1.3] x base.
    int nextDelayMs();
    // A risk signal: the base doubles (a zero base becomes kDelayAfterSignalMs), up to the cap.
    void riskSignal();
    int baseMs() const { return base_; }

  private:
    int base_;
    std::mt19937 random_;
};

}  // namespace korvalo
