// The keyword filter of the related keyword list: a row goes when its keyword contains one of
// the words the user listed (brand names, terms not to bid on).
//
// "Contains" is the program's text search: case-sensitive, byte for byte, and a match never
// starts on the trail byte of a double-byte character. The empty word is contained in every
// keyword that is not empty, and in no empty keyword.
//
// All words are tested in one pass over a keyword (an Aho-Corasick automaton), so the cost per
// row does not grow with the length of the word list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo {

// The word list box as the filter reads it: one word per CR LF line, as typed (no trimming);
// an empty line between two lines is an empty word, a final line break adds none.
std::vector<Text> filterWords(std::string_view wordListText);

class WordMatcher {
  public:
    explicit WordMatcher(const std::vector<Text>& words);

    // Whether `keyword` contains at least one of the words.
    bool matches(std::string_view keyword) const;

  private:
    struct Node {
        std::uint32_t firstEdge = 0;  // this node's edges in edges_, sorted by byte
        std::uint32_t edgeCount = 0;
        std::uint32_t fail = 0;         // longest proper suffix that is also a prefix of a word
        std::uint32_t wordLength = 0;   // length of the word ending here; 0 when none
        std::uint32_t nextWordEnd = 0;  // nearest node on the fail chain that ends a word
    };
    struct Edge {
        unsigned char byte;
        std::uint32_t target;
    };

    std::uint32_t child(std::uint32_t node, unsigned char byte) const;  // 0 (root) when none
    std::uint32_t step(std::uint32_t node, unsigned char byte) const;

    bool hasEmptyWord_ = false;
    bool hasWords_ = false;
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::uint32_t rootNext_[256] = {};  // the root's moves, looked up directly
};

// Indexes (ascending) of the keywords that contain one of the words.
std::vector<int> keywordsToFilter(const std::vector<std::string_view>& keywords,
                                  const WordMatcher& matcher);

// Status label text when the filter is done: 筛选完毕 (GBK).
const Text& filterFinishedStatus();

}  // namespace korvalo
