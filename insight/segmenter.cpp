/*
 * Folds a keyword, splits its units at separator units and cuts each run between them separately
 * by dynamic programming over the seller and general word tables. The buffers live in a Scratch
 * the caller can reuse, and the words come back as views into its folded text.
 */
#include "insight/segmenter.h"

#include <limits>

namespace korvalo::insight {
namespace {

// Every seller word gets the same log probability, and words that fold to nothing are dropped
// before build sees them.
WordTable sellerTable(const std::vector<Text>& words) {
    std::vector<std::pair<Text, float>> folded;
    folded.reserve(words.size());
    for (const Text& w : words) {
        Text f = foldKeyword(w);
        if (!f.empty()) folded.emplace_back(std::move(f), kSellerWordLogProb);
    }
    return WordTable::build(folded, kSellerWordLogProb);
}

}  // namespace

Segmenter::Segmenter(std::shared_ptr<const WordTable> general, const std::vector<Text>& sellerWords)
    : general_(std::move(general)),
      seller_(sellerTable(sellerWords)),
      unknownLogProb_(general_ && !general_->empty() ? general_->unknownLogProb() : -20.0f) {}

void Segmenter::segment(std::string_view keyword, Scratch& s,
                        std::vector<std::string_view>& words) const {
    words.clear();
    s.folded = foldKeyword(keyword);
    cutUnits(s.folded, s.units);
    const int n = static_cast<int>(s.units.size());
    int start = 0;
    // Running i up to n closes the last run. For example, units a, b, separator, c give cutBlock
    // the runs [a, b] and [c]; back-to-back separators give empty runs, which are skipped.
    for (int i = 0; i <= n; ++i) {
        if (i == n || s.units[i].separator) {
            if (i > start) cutBlock(s.folded, s.units.data() + start, i - start, s, words);
            start = i + 1;
        }
    }
}

void Segmenter::cutBlock(std::string_view folded, const Unit* units, int count, Scratch& s,
                         std::vector<std::string_view>& words) const {
    s.best.assign(count + 1, 0.0);
    s.next.assign(count + 1, 0);
    const bool anySeller = !seller_.empty();
    // From the end: best[i] is the highest sum of a cut of units i..count-1.
    for (int i = count - 1; i >= 0; --i) {
        double best = -std::numeric_limits<double>::infinity();
        int bestEnd = i + 1;
        for (int j = i; j < count; ++j) {
            const std::string_view key =
                folded.substr(units[i].begin, units[j].end - units[i].begin);
            WordTable::Found g = general_ ? general_->find(key) : WordTable::Found{};
            WordTable::Found o = anySeller ? seller_.find(key) : WordTable::Found{};
            const bool word = g.word || o.word;
            if (word || j == i) {
                // A single unit is always allowed, even when no table holds it, so every position
                // has some cut and best never stays at minus infinity. When both tables hold the
                // key, the seller's value wins.
                const double p = o.word ? o.logProb : g.word ? g.logProb : unknownLogProb_;
                const double total = p + s.best[j + 1];
                if (total >= best) {  // a tie goes to the longer word
                    best = total;
                    bestEnd = j + 1;
                }
            }
            // Stop lengthening once neither table flags the key as a prefix, since no longer word
            // can start at i.
            if (!g.prefix && !o.prefix) break;
        }
        s.best[i] = best;
        s.next[i] = bestEnd;
    }
    // Follow next from unit 0 to rebuild the chosen path; each word runs from units[i].begin to
    // the end of unit next[i]-1.
    for (int i = 0; i < count; i = s.next[i])
        words.push_back(folded.substr(units[i].begin, units[s.next[i] - 1].end - units[i].begin));
}

std::vector<Text> Segmenter::segment(std::string_view keyword) const {
    Scratch scratch;
    std::vector<std::string_view> views;
    segment(keyword, scratch, views);
    return std::vector<Text>(views.begin(), views.end());
}

}  // namespace korvalo::insight
