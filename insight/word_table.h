// The words a segmentation may use, with the log of each word's probability, in one flat
// open-addressing table: the words' bytes back to back and a slot array of (offset, length,
// flags, log probability). Every beginning of a word (cut at unit boundaries) is in the table
// too, flagged as a prefix, so a walk over a keyword stops as soon as no word can follow.
//
// The table is plain data: its compact form on disk is the slot array and the bytes as they
// are in memory, so loading it is one read and no rebuilding.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

namespace korvalo::insight {

class WordTable {
  public:
    struct Found {
        bool word = false;    // the key is a word
        bool prefix = false;  // a longer word begins with the key
        float logProb = 0;    // of the word, when it is one
    };

    // `words`: folded words (see keyword_units.h) and their log probabilities. A word given
    // twice keeps the higher probability. Words holding a separator unit are left out (no
    // keyword could ever reach them).
    // `unknownLogProb` is what a unit that is no word counts (the log of one occurrence).
    static WordTable build(const std::vector<std::pair<Text, float>>& words, float unknownLogProb);

    Found find(std::string_view key) const;
    std::size_t wordCount() const { return wordCount_; }
    bool empty() const { return wordCount_ == 0; }
    float unknownLogProb() const { return unknownLogProb_; }

    // The compact form, with two numbers the caller stamps it with (the source file's size and
    // time): `read` gives false for a damaged file, another version or other stamps.
    Bytes serialize(std::int64_t stampA, std::int64_t stampB) const;
    bool read(std::string_view bytes, std::int64_t stampA, std::int64_t stampB);

  private:
    struct Slot {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;  // 0: empty slot
        std::uint32_t flags = 0;   // 1: word, 2: prefix
        float logProb = 0;
    };
    static std::uint64_t hash(std::string_view key);

    std::vector<Slot> slots_;  // a power of two
    std::string bytes_;
    std::size_t wordCount_ = 0;
    float unknownLogProb_ = -20;
};

}  // namespace korvalo::insight
