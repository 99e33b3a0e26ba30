#define PCRE2_CODE_UNIT_WIDTH 8
#include "web/regex_object.h"

#include <pcre2.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/text_cuts.h"

namespace korvalo {

namespace {

// Bounds for one search, so that a runaway pattern on a large reply fails instead of hanging
// or exhausting memory.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 250'000;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 4 * 1024 * 1024;

struct CodeFree {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackFree {
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

using Code = std::unique_ptr<pcre2_code, CodeFree>;
using CompileContext = std::unique_ptr<pcre2_compile_context, CompileContextFree>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

PCRE2_SPTR codeUnits(std::string_view s) {
    return reinterpret_cast<PCRE2_SPTR>(s.data());
}

Code compile(std::string_view utf8Pattern, bool caseSensitive, bool multiLine) {
    CompileContext context(pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    // Only a line feed ends a line: "." crosses a carriage return, as the replies expect.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // No PCRE2_UCP: "\w", "\d" and "\b" stay ASCII. ALT_BSUX reads "\uXXXX" and "\xHH" the
    // way patterns written for script engines use them; DOLLAR_ENDONLY makes "$" outside
    // multi-line mode match at the very end only, as in those engines.
    std::uint32_t options =
        PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiLine) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(codeUnits(utf8Pattern), utf8Pattern.size(), options, &error,
                            &errorOffset, context.get()));
    // Without JIT (unsupported here, or out of executable memory) the interpreter runs.
    if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

// The start of the character after the one at `at` (a stray byte counts as one).
PCRE2_SIZE nextCharacterStart(std::string_view utf8, PCRE2_SIZE at) {
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
    return at;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

struct RegexObject::Execution {
    Text pattern;           // GBK, quote markers replaced
    bool searched = false;  // the search ran to the end (a match collection exists)
    std::shared_ptr<const std::string> subjectText;  // UTF-8 form of the subject
    std::uint32_t groups = 0;
    // Start and end offsets into the subject of every match and its groups, 2 * (groups + 1) per
    // match; a group that took no part holds PCRE2_UNSET.
    std::vector<PCRE2_SIZE> offsets;

    std::size_t stride() const { return 2 * (std::size_t{groups} + 1); }
    std::size_t count() const { return searched ? offsets.size() / stride() : 0; }
    const PCRE2_SIZE* match(std::size_t index) const { return offsets.data() + index * stride(); }
    const std::string& subject() const { return *subjectText; }

    Text textOf(PCRE2_SIZE from, PCRE2_SIZE to) const {
        if (from == PCRE2_UNSET || to == PCRE2_UNSET || from > to || to > subject().size())
            return {};
        return utf8ToGbk(std::string_view(subject()).substr(from, to - from));
    }

    bool search(std::string_view utf8Pattern, bool caseSensitive, bool multiLine, bool global);
    void expand(std::string_view replacement, std::size_t index, std::string& out) const;
};

bool RegexObject::Execution::search(std::string_view utf8Pattern, bool caseSensitive,
                                    bool multiLine, bool global) {
    const Code code = compile(utf8Pattern, caseSensitive, multiLine);
    if (!code) return false;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);

    const MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const MatchContext context(pcre2_match_context_create(nullptr));
    const JitStack jitStack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (!data || !context) return false;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    if (jitStack) pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());

    const std::string& text = subject();
    const PCRE2_SPTR units = codeUnits(text);
    const PCRE2_SIZE length = text.size();
    const std::size_t width = stride();
    PCRE2_SIZE start = 0;
    std::uint32_t retry = 0;   // options for the search after an empty match
    std::uint32_t engine = 0;  // PCRE2_NO_JIT once the JIT stack proved too small
    for (;;) {
        const int rc = pcre2_match(code.get(), units, length, start, retry | engine, data.get(),
                                   context.get());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && engine == 0) {
            engine = PCRE2_NO_JIT;
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (retry == 0 || start >= length) break;
            // No non-empty match where the empty one was: go on one character further.
            start = nextCharacterStart(text, start);
            retry = 0;
            continue;
        }
        if (rc < 0) return false;  // a limit was reached: no trustworthy collection

        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        if (ovector[0] > ovector[1]) break;  // "\K" after the end; nothing sensible follows
        const std::size_t set = rc == 0 ? width : 2 * static_cast<std::size_t>(rc);
        for (std::size_t i = 0; i < width; ++i)
            offsets.push_back(i < set ? ovector[i] : PCRE2_UNSET);
        if (!global) break;

        start = ovector[1];
        retry = 0;
        if (ovector[0] == ovector[1]) {
            if (start >= length) break;
            // The standard way past an empty match: first look for a non-empty one here.
            retry = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        }
    }
    searched = true;
    return true;
}

// Appends the replacement for the match at `index`, with its "$" forms filled in. A "$n" or
// "$nn" that names no group, and a "$" before anything else, stand for themselves.
void RegexObject::Execution::expand(std::string_view replacement, std::size_t index,
                                    std::string& out) const {
    const PCRE2_SIZE* m = match(index);
    const std::string& text = subject();
    const auto appendSpan = [&](PCRE2_SIZE from, PCRE2_SIZE to) {
        if (from != PCRE2_UNSET && to != PCRE2_UNSET && from <= to && to <= text.size())
            out.append(text, from, to - from);
    };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$' || i + 1 == replacement.size()) {
            out.push_back(c);
            continue;
        }
        const char next = replacement[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next == '&') {
            appendSpan(m[0], m[1]);
            ++i;
        } else if (next == '`') {
            appendSpan(0, m[0]);
            ++i;
        } else if (next == '\'') {
            appendSpan(m[1], text.size());
            ++i;
        } else if (isDigit(next)) {
            const std::uint32_t one = static_cast<std::uint32_t>(next - '0');
            const bool hasSecond = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
            const std::uint32_t two =
                hasSecond ? one * 10 + static_cast<std::uint32_t>(replacement[i + 2] - '0') : 0;
            if (two >= 1 && two <= groups) {
                appendSpan(m[2 * two], m[2 * two + 1]);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                appendSpan(m[2 * one], m[2 * one + 1]);
                i += 1;
            } else {
                out.push_back('$');
            }
        } else {
            out.push_back('$');
        }
    }
}

RegexSubject::RegexSubject(std::string_view gbk) {
    try {
        utf8_ = std::make_shared<const std::string>(gbkToUtf8(gbk));
    } catch (const std::bad_alloc&) {
        utf8_.reset();  // execute then fails instead of searching a wrong text
    }
}

bool RegexObject::execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiLine, bool global, bool quoteMarker) {
    last_.reset();  // the old subject and matches go before the new text is converted
    return execute(pattern, RegexSubject(subject), caseSensitive, multiLine, global, quoteMarker);
}

bool RegexObject::execute(std::string_view pattern, const RegexSubject& subject, bool caseSensitive,
                          bool multiLine, bool global, bool quoteMarker) {
    last_.reset();
    try {
        auto run = std::make_shared<Execution>();
        run->pattern = quoteMarker ? applyQuoteMarker(pattern) : Text(pattern);
        run->subjectText = subject.utf8_;
        const bool searched = run->subjectText && run->search(gbkToUtf8(run->pattern),
                                                              caseSensitive, multiLine, global);
        if (!searched) {
            // The pattern stays readable; the subject and partial matches are dropped.
            run->subjectText.reset();
            run->offsets = std::vector<PCRE2_SIZE>();
            run->groups = 0;
        }
        last_ = std::move(run);
        return searched;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

Text RegexObject::pattern() const {
    return last_ ? last_->pattern : Text();
}

Text RegexObject::replace(std::string_view replacement) const {
    if (!last_ || !last_->searched) return {};
    try {
        const Execution& run = *last_;
        const std::string utf8Replacement = gbkToUtf8(replacement);
        const std::string& subject = run.subject();
        std::string out;
        out.reserve(subject.size());
        PCRE2_SIZE done = 0;
        for (std::size_t i = 0; i < run.count(); ++i) {
            const PCRE2_SIZE* m = run.match(i);
            out.append(subject, done, m[0] - done);
            run.expand(utf8Replacement, i, out);
            done = m[1];
        }
        out.append(subject, done);
        return utf8ToGbk(out);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int RegexObject::matchCount() const {
    return last_ ? static_cast<int>(last_->count()) : 0;
}

Text RegexObject::matchText(int n) const {
    if (!last_ || n < 1 || static_cast<std::size_t>(n) > last_->count()) return {};
    try {
        const PCRE2_SIZE* m = last_->match(static_cast<std::size_t>(n) - 1);
        return last_->textOf(m[0], m[1]);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Text RegexObject::subMatchText(int n, int k) const {
    if (!last_ || n < 1 || static_cast<std::size_t>(n) > last_->count() || k < 1 ||
        static_cast<std::uint32_t>(k) > last_->groups)
        return {};
    try {
        const PCRE2_SIZE* m = last_->match(static_cast<std::size_t>(n) - 1);
        return last_->textOf(m[2 * k], m[2 * k + 1]);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int RegexObject::subMatchCount() const {
    return last_ && last_->count() > 0 ? static_cast<int>(last_->groups) : 0;
}

}  // namespace korvalo
