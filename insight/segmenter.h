// Cuts a keyword into its root words by maximum probability: every dictionary word found in
// the keyword is an edge of a directed graph over its units (see keyword_units.h), and the
// cut is the path whose summed log probabilities are highest (on a tie, the longer word at a
// position). A unit no word covers stands alone with the probability of one occurrence.
//
// The seller's own words come first: each counts as all but certain (log probability just
// below zero), so a cut that uses them beats any cut that does not, and of two such cuts the
// one with fewer words wins.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "insight/keyword_units.h"
#include "insight/word_table.h"

namespace korvalo::insight {

class Segmenter {
  public:
    // `general` may be null (then only the seller's words and single units are known).
    Segmenter(std::shared_ptr<const WordTable> general, const std::vector<Text>& sellerWords);

    // Reused between calls so a long run of keywords allocates nothing per keyword.
    struct Scratch {
        Text folded;
        std::vector<Unit> units;
        std::vector<double> best;
        std::vector<int> next;
    };

    // The folded root words of `keyword` in order (views into scratch.folded, valid until the
    // next call with the same scratch). Blanks and symbols are no words.
    void segment(std::string_view keyword, Scratch& scratch,
                 std::vector<std::string_view>& words) const;
    // The same as texts.
    std::vector<Text> segment(std::string_view keyword) const;

    std::size_t sellerWordCount() const { return seller_.wordCount(); }

  private:
    void cutBlock(std::string_view folded, const Unit* units, int count, Scratch& scratch,
                  std::vector<std::string_view>& words) const;

    std::shared_ptr<const WordTable> general_;
    WordTable seller_;
    float unknownLogProb_;
};

// What a seller's word counts: above every dictionary word, and a cut of fewer of them wins.
inline constexpr float kSellerWordLogProb = -0.001f;

}  // namespace korvalo::insight
