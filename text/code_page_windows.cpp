// Code-page layer on the Win32 converter (MultiByteToWideChar / WideCharToMultiByte with code
// pages 936 and 65001), the one the sellers' own system uses. It replaces what cannot be
// converted exactly as the iconv layer in code_page.cpp does, cut by cut: U+FFFD for each
// malformed GBK or foreign character (a lead byte with a trail byte in range counts as one),
// '?' for each malformed UTF-8 piece (the longest valid start of a sequence), each UTF-16
// unit or surrogate pair that GBK cannot hold, and each character without a GBK form (never a
// look-alike: no best-fit mapping).
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "text/character_cuts.h"
#include "text/charset_names.h"
#include "text/code_page.h"
#include "text/text.h"

namespace korvalo {

using cuts::gbkCharacterLength;
using cuts::isAscii;
using cuts::utf8SequenceLength;

namespace {

constexpr UINT kGbk = 936;
// Input goes in runs: a bad character costs one slow pass over its own run only.
constexpr std::size_t kRun = 4096;
constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Strict conversion of a whole piece; false when the system refuses any of it.
bool toWideStrict(UINT codePage, std::string_view in, std::wstring& out) {
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
    if (n <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, out.data() + at, n);
    return true;
}

// Appends the wide form of `in`; a character the system refuses becomes U+FFFD and the rest
// goes on. `length` gives the cut of one character; a refused one costs its whole cut, or one
// byte when `skipWholeCharacter` is false.
template <typename Length>
void toWide(UINT codePage, std::string_view in, Length length, bool skipWholeCharacter,
            std::wstring& out) {
    for (std::size_t done = 0; done < in.size();) {
        // A run ends on a character boundary.
        std::size_t end = done;
        while (end < in.size() && end - done < kRun) end += length(in.substr(end));
        const std::string_view run = in.substr(done, end - done);
        if (!toWideStrict(codePage, run, out)) {
            for (std::size_t i = 0; i < run.size();) {
                const std::size_t n = length(run.substr(i));
                if (toWideStrict(codePage, run.substr(i, n), out)) {
                    i += n;
                } else {
                    out.push_back(kReplacementCharacter);
                    i += skipWholeCharacter ? n : 1;
                }
            }
        }
        done = end;
    }
}

std::wstring gbkToWide(std::string_view gbk) {
    std::wstring out;
    out.reserve(gbk.size());
    toWide(kGbk, gbk, gbkCharacterLength, true, out);
    return out;
}

std::string wideToBytes(UINT codePage, std::wstring_view in, DWORD flags, bool* replaced) {
    std::string out;
    if (in.empty()) return out;
    const int size = static_cast<int>(in.size());
    BOOL usedDefault = FALSE;
    const char defaultChar[] = "?";
    const bool gbk = codePage == kGbk;
    const int n = WideCharToMultiByte(codePage, flags, in.data(), size, nullptr, 0,
                                      gbk ? defaultChar : nullptr, gbk ? &usedDefault : nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(codePage, flags, in.data(), size, out.data(), n,
                        gbk ? defaultChar : nullptr, gbk ? &usedDefault : nullptr);
    if (replaced) *replaced = usedDefault != FALSE;
    return out;
}

bool isHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// GBK of UTF-16 units: every character GBK cannot hold becomes one '?'. Code page 936 holds
// nothing beyond the basic plane, so a surrogate pair, like a lone surrogate, is one '?'.
Text wideToGbk(std::wstring_view in) {
    Text out;
    out.reserve(in.size() * 2);
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        std::string bytes =
            wideToBytes(kGbk, in.substr(start, end - start), WC_NO_BEST_FIT_CHARS, nullptr);
        // No GBK character holds a byte FF; the system's one-way mapping of U+F8F5 to it
        // stands for a character GBK cannot hold.
        for (char& c : bytes)
            if (c == '\xFF') c = '?';
        out += bytes;
    };
    for (std::size_t i = 0; i < in.size();) {
        if (!isHighSurrogate(in[i]) && !isLowSurrogate(in[i])) {
            ++i;
            continue;
        }
        flush(i);
        const bool pair = isHighSurrogate(in[i]) && i + 1 < in.size() && isLowSurrogate(in[i + 1]);
        out.push_back('?');
        i += pair ? 2 : 1;
        start = i;
    }
    flush(in.size());
    return out;
}

std::string wideToUtf8(std::wstring_view in) {
    return wideToBytes(CP_UTF8, in, 0, nullptr);
}

// GBK of UTF-8 bytes: each malformed piece becomes one '?', as in the iconv layer.
Text utf8BytesToGbk(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    toWide(CP_UTF8, utf8, utf8SequenceLength, true, wide);
    // The slow pass marks each malformed piece with U+FFFD, which GBK cannot hold: '?'.
    return wideToGbk(wide);
}

// The Windows code page of a charset name that web pages declare; 0 when unknown.
UINT codePageOfCharset(const std::string& name) {
    struct Entry {
        const char* name;
        UINT codePage;
    };
    static const Entry kNames[] = {
        {"gb18030", 54936},     {"big5", 950},           {"big5-hkscs", 950},
        {"cp950", 950},         {"shift_jis", 932},      {"shift-jis", 932},
        {"sjis", 932},          {"x-sjis", 932},         {"windows-31j", 932},
        {"cp932", 932},         {"euc-jp", 20932},       {"euc-kr", 949},
        {"cp949", 949},         {"ks_c_5601-1987", 949}, {"iso-8859-1", 28591},
        {"latin1", 28591},      {"iso-8859-2", 28592},   {"iso-8859-5", 28595},
        {"iso-8859-15", 28605}, {"us-ascii", 20127},     {"ascii", 20127},
        {"koi8-r", 20866},      {"koi8-u", 21866},       {"windows-1250", 1250},
        {"windows-1251", 1251}, {"windows-1252", 1252},  {"windows-1253", 1253},
        {"windows-1254", 1254}, {"windows-1255", 1255},  {"windows-1256", 1256},
        {"windows-1257", 1257}, {"windows-1258", 1258},  {"windows-874", 874},
        {"tis-620", 874},
    };
    for (const Entry& e : kNames)
        if (name == e.name) return e.codePage;
    return 0;
}

}  // namespace

Text gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return Text(gbk);
    return wideToUtf8(gbkToWide(gbk));
}

Text utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    return utf8BytesToGbk(utf8);
}

Bytes gbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    const std::wstring wide = gbkToWide(gbk);
    Bytes out;
    out.reserve(wide.size() * 2 + 2);
    for (wchar_t unit : wide) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    out.append(2, '\0');
    return out;
}

Text utf16ToGbk(std::string_view utf16le) {
    std::wstring wide;
    wide.reserve(utf16le.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(utf16le[i]) |
                                               static_cast<unsigned char>(utf16le[i + 1]) << 8);
        if (unit == 0) break;
        wide.push_back(unit);
    }
    return wideToGbk(wide);
}

bool charsetToGbk(std::string_view bytes, std::string_view charset, Text& out) {
    const std::string name = charsets::normalName(charset);
    bool accepted = false;
    if (charsets::readWithoutConverter(name, bytes, out, accepted)) return accepted;
    UINT codePage = codePageOfCharset(name);
    // A system without GB 18030 still reads its one- and two-byte forms, which are GBK's.
    if (codePage == 54936 && !IsValidCodePage(codePage)) codePage = kGbk;
    if (codePage == 0 || !IsValidCodePage(codePage)) return false;
    std::wstring wide;
    wide.reserve(bytes.size());
    CPINFO info{};
    if (GetCPInfo(codePage, &info) && info.MaxCharSize <= 2) {
        // As in the iconv layer, a refused character costs one byte and one U+FFFD.
        auto length = [codePage](std::string_view s) -> std::size_t {
            return s.size() >= 2 && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(s[0])) ? 2 : 1;
        };
        toWide(codePage, bytes, length, false, wide);
    } else if (!toWideStrict(codePage, bytes, wide)) {
        // Four-byte forms (GB 18030): the system's own replacement.
        wide.clear();
        const int size = static_cast<int>(bytes.size());
        const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
        if (n > 0) {
            wide.resize(static_cast<std::size_t>(n));
            MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
        }
    }
    out = wideToGbk(wide);
    return true;
}

}  // namespace korvalo
