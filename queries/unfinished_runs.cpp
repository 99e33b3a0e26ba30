/*
 * Tells whether a stored run still has work, and makes fresh run ids by turning two 64-bit draws
 * into one version-4 UUID text.
 */
#include "queries/unfinished_runs.h"

#include <cstdio>
#include <random>

namespace korvalo {

bool hasKeywordsLeft(const StoredRun& run) {
    // Failed keywords count as left, so a run with no keywords gives false.
    for (QueuedKeywordState state : run.states)
        if (state != QueuedKeywordState::Done) return true;
    return false;
}

std::string newRunId() {
    // Seeded once per thread from the system's entropy; 122 random bits per id.
    thread_local std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    // high fills the first three groups and low the last two, after the version and variant bits
    // are forced.
    std::uint64_t high = random(), low = random();
    high = (high & ~0xF000ULL) | 0x4000ULL;                       // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
    // 36 characters of the form plus the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

}  // namespace korvalo
