// The program's dictionaries for the root-word analysis: the general one, loaded once and
// kept, and the seller's words, read again at every analysis so that a word just added
// counts at once. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "insight/segmenter.h"

namespace korvalo::insight {

// Set once at start: the data folder (cache and seller's words) and the program's folder
// (where the Windows install puts the dictionary).
void setRootWordPlaces(const std::filesystem::path& dataRoot,
                       const std::filesystem::path& programFolder);
std::filesystem::path rootWordDataFolder();

struct SegmenterLoad {
    std::shared_ptr<const Segmenter> segmenter;  // null when the general dictionary is missing
    std::string problem;                         // Chinese (UTF-8) when null
};
// A segmenter with the general dictionary and the seller's words as they stand now.
SegmenterLoad currentSegmenter();

}  // namespace korvalo::insight
