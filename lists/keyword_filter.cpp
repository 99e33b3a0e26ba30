/*
 * Word filter for keywords. `filterWords` splits the word box. `WordMatcher` builds a byte trie of
 * the words, flattens its edges into one array sorted per node, and then adds fail and
 * `nextWordEnd` links breadth first. `matches` feeds the keyword through `step` once, checking
 * every word that ends at each byte against the positions where characters start. Node 0 is the
 * root, and a child of 0 means "no edge".
 */
#include "lists/keyword_filter.h"

#include <algorithm>
#include <deque>

#include "lists/keyword_lines.h"
#include "text/code_page.h"
#include "text/text_scan.h"

namespace korvalo {

std::vector<Text> filterWords(std::string_view wordListText) {
    // The same line rule as the keyword boxes of the query pages.
    return keywordsOfInput(wordListText);
}

WordMatcher::WordMatcher(const std::vector<Text>& words) {
    // Build the trie with unsorted edge lists, then flatten it.
    std::vector<std::vector<Edge>> children(1);
    // Node 0 is the root; nodes and their word lengths are added in step.
    std::vector<std::uint32_t> wordLength(1, 0);
    for (const Text& word : words) {
        if (word.empty()) {
            hasEmptyWord_ = true;
            continue;
        }
        hasWords_ = true;
        std::uint32_t node = 0;
        for (char c : word) {
            const auto byte = static_cast<unsigned char>(c);
            std::uint32_t next = 0;
            // A repeated word follows existing edges to the same node and just writes the same
            // length again.
            for (const Edge& e : children[node])
                if (e.byte == byte) next = e.target;
            // 0 can mean "no edge" because the root is never a child.
            if (next == 0) {
                next = static_cast<std::uint32_t>(children.size());
                children[node].push_back({byte, next});
                children.emplace_back();
                wordLength.push_back(0);
            }
            node = next;
        }
        wordLength[node] = static_cast<std::uint32_t>(word.size());
    }

    nodes_.resize(children.size());
    for (std::size_t n = 0; n < children.size(); ++n) {
        std::vector<Edge>& list = children[n];
        std::sort(list.begin(), list.end(),
                  [](const Edge& a, const Edge& b) { return a.byte < b.byte; });
        nodes_[n].firstEdge = static_cast<std::uint32_t>(edges_.size());
        nodes_[n].edgeCount = static_cast<std::uint32_t>(list.size());
        nodes_[n].wordLength = wordLength[n];
        edges_.insert(edges_.end(), list.begin(), list.end());
    }
    // The root's moves for all 256 bytes, 0 where no word starts with that byte, so `step` ends
    // without a search.
    for (const Edge& e : children[0]) rootNext_[e.byte] = e.target;

    // Fail links breadth first: a node's fail is found from its parent's.
    std::deque<std::uint32_t> queue;
    // Depth-one nodes keep the default fail of 0.
    for (const Edge& e : children[0]) queue.push_back(e.target);  // their fail is the root
    while (!queue.empty()) {
        const std::uint32_t node = queue.front();
        queue.pop_front();
        const Node& n = nodes_[node];
        for (std::uint32_t k = 0; k < n.edgeCount; ++k) {
            const Edge e = edges_[n.firstEdge + k];
            // Breadth-first order guarantees the parent's fail chain is complete, so stepping from
            // it by the same byte gives the longest proper suffix that is a word prefix.
            const std::uint32_t fail = step(n.fail, e.byte);
            Node& target = nodes_[e.target];
            target.fail = fail;
            // Links each node to the nearest word end on its fail chain, so all words ending at a
            // position are found without walking non-word nodes.
            target.nextWordEnd = nodes_[fail].wordLength != 0 ? fail : nodes_[fail].nextWordEnd;
            queue.push_back(e.target);
        }
    }
}

std::uint32_t WordMatcher::child(std::uint32_t node, unsigned char byte) const {
    const Node& n = nodes_[node];
    const Edge* first = edges_.data() + n.firstEdge;
    const Edge* last = first + n.edgeCount;
    // Up to eight edges are scanned linearly; larger lists use binary search, which relies on the
    // sort done in the constructor.
    if (n.edgeCount <= 8) {
        for (const Edge* e = first; e != last; ++e)
            if (e->byte == byte) return e->target;
        return 0;
    }
    const Edge* e = std::lower_bound(
        first, last, byte, [](const Edge& edge, unsigned char b) { return edge.byte < b; });
    return e != last && e->byte == byte ? e->target : 0;
}

std::uint32_t WordMatcher::step(std::uint32_t node, unsigned char byte) const {
    // Falls back along fail links until some node has an edge for the byte, ending at the root's
    // table.
    while (node != 0) {
        if (const std::uint32_t next = child(node, byte)) return next;
        node = nodes_[node].fail;
    }
    return rootNext_[byte];
}

bool WordMatcher::matches(std::string_view keyword) const {
    if (keyword.empty()) return false;
    // Reached only with a non-empty keyword, which the empty word always matches.
    if (hasEmptyWord_) return true;
    if (!hasWords_) return false;

    // Which byte positions start a character; kept for the keyword's short life on the stack.
    constexpr std::size_t kStackBytes = 512;
    unsigned char stackStarts[kStackBytes];
    std::vector<unsigned char> heapStarts;
    unsigned char* startsCharacter = stackStarts;
    if (keyword.size() > kStackBytes) {
        heapStarts.resize(keyword.size());
        startsCharacter = heapStarts.data();
    }

    std::size_t nextStart = 0;
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        // Start flags are written as the scan goes; any word ending at `i` starts at or before
        // `i`, so its flag is already set.
        startsCharacter[i] = i == nextStart;
        if (i == nextStart) nextStart = nextCharacter(keyword, i);
        state = step(state, static_cast<unsigned char>(keyword[i]));
        // Every word that ends at byte i; one that starts on a character boundary is a match.
        std::uint32_t w = nodes_[state].wordLength != 0 ? state : nodes_[state].nextWordEnd;
        for (; w != 0; w = nodes_[w].nextWordEnd)
            if (startsCharacter[i + 1 - nodes_[w].wordLength]) return true;
    }
    return false;
}

std::vector<int> keywordsToFilter(const std::vector<std::string_view>& keywords,
                                  const WordMatcher& matcher) {
    std::vector<int> doomed;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        if (matcher.matches(keywords[i])) doomed.push_back(static_cast<int>(i));
    return doomed;
}

const Text& filterFinishedStatus() {
    // Converted once, on first call.
    static const Text text = utf8ToGbk("筛选完毕");
    return text;
}

}  // namespace korvalo
