// Regular-expression object: execute a pattern over a GBK subject once, then read the texts of
// its matches and sub-matches by number.
//
// The engine is PCRE2 in UTF mode over the UTF-8 form of the subject; texts come back as GBK.
// Pattern language as the queries rely on it: "." stops at a line feed, "\w" is ASCII
// [A-Za-z0-9_], "*?" and "+?" are lazy, "\uXXXX" names a character; case is ignored,
// "^"/"$" work per line and every match is found, unless the caller turns these off.
//
// One execution finds and keeps all matches, so reading the n-th match is an index, not a new
// search. Nothing throws: a malformed pattern, or one that runs into the engine's limits, makes
// execute return false and leaves empty texts and zero counts.
//
// Copies share the results of the last execution (they are never modified); executing on a
// copy replaces that copy's results only. An object is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvalo {

// The engine's form of a GBK subject, converted once. Objects that search the same reply (one
// per field) share it rather than each converting the whole text again.
class RegexSubject {
  public:
    RegexSubject() : RegexSubject(std::string_view()) {}
    explicit RegexSubject(std::string_view gbk);

  private:
    friend class RegexObject;
    std::shared_ptr<const std::string> utf8_;
};

class RegexObject {
  public:
    // Runs `pattern` over `subject` and keeps the matches, replacing those of any earlier
    // execution. With `quoteMarker`, every "#引号" in the pattern stands for a double quote.
    // True when the search ran, even when nothing matched.
    bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiLine = true, bool global = true, bool quoteMarker = false);
    // The same over a subject converted beforehand.
    bool execute(std::string_view pattern, const RegexSubject& subject, bool caseSensitive = false,
                 bool multiLine = true, bool global = true, bool quoteMarker = false);

    // The pattern of the last execution (quote markers replaced); empty before the first.
    Text pattern() const;

    // The kept subject with the match(es) of the last execution replaced by `replacement`, in
    // which "$1".."$99" stand for sub-matches, "$&" for the match, "$`" and "$'" for the text
    // before and after it, and "$$" for "$". Empty when no search has run.
    Text replace(std::string_view replacement) const;

    int matchCount() const;
    // The n-th match (from 1); empty for any n outside 1..matchCount().
    Text matchText(int n) const;
    // The k-th sub-match (from 1) of the n-th match; empty when either is out of range or the
    // group took no part in the match.
    Text subMatchText(int n, int k) const;
    // The number of sub-matches (capture groups) of the first match; 0 when nothing matched.
    int subMatchCount() const;

  private:
    struct Execution;
    std::shared_ptr<const Execution> last_;
};

}  // namespace korvalo
