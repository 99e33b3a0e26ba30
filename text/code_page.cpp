// Code-page layer on POSIX iconv. The Win32 version (MultiByteToWideChar / WideCharToMultiByte
// with code pages 936 and 65001) sits beside it in code_page_windows.cpp.
#include "text/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/character_cuts.h"
#include "text/charset_names.h"
#include "text/text.h"

namespace korvalo {

using cuts::isAscii;
using cuts::utf8SequenceLength;

namespace {

constexpr const char* kGbk = "CP936";
constexpr std::size_t kWindow = 4096;
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr std::string_view kUtf16Replacement = "\xFD\xFF";
constexpr std::string_view kGbkReplacement = "?";

// How many input bytes to give up on when the converter refuses the bytes at the start of s.
using SkipRule = std::size_t (*)(std::string_view s);

std::size_t skipGbk(std::string_view s) {
    return cuts::gbkCharacterLength(s);
}

std::size_t skipUtf8(std::string_view s) {
    return utf8SequenceLength(s);
}

std::size_t skipUtf16(std::string_view s) {
    if (s.size() >= 4) {
        const unsigned hi = static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[1])
                                                                   << 8;
        const unsigned lo = static_cast<unsigned char>(s[2]) | static_cast<unsigned char>(s[3])
                                                                   << 8;
        if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) return 4;
    }
    return s.size() >= 2 ? 2 : s.size();
}

std::size_t skipOneByte(std::string_view) {
    return 1;
}

// Index of the first byte of 0x80 or more at or after `from` (the size when none).
std::size_t endOfAscii(std::string_view s, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Where a run of non-ASCII characters that starts at `from` ends: the start of the next ASCII
// character, with characters stepped over as the skip rules step over refused ones.
using RunEnd = std::size_t (*)(std::string_view s, std::size_t from);

std::size_t gbkRunEnd(std::string_view s, std::size_t from) {
    // A trail byte may look like ASCII (0x40-0x7E): it goes with its lead byte.
    std::size_t i = from;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) i += skipGbk(s.substr(i));
    return i;
}

std::size_t utf8RunEnd(std::string_view s, std::size_t from) {
    // Every byte of a multi-byte sequence is 0x80 or more.
    std::size_t i = from;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) ++i;
    return i;
}

class Converter;
// Converts one run of non-ASCII characters, appending at out[written...].
using RunConverter = void (*)(Converter& converter, std::string_view run, std::string& out,
                              std::size_t& written);

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; what the converter refuses is replaced and the conversion goes on.
    // With `runEnd`, the source is ASCII-compatible: ASCII characters are copied as they are
    // and only the runs between them go through the converter, each run ending where an ASCII
    // character starts, so the result is the same as converting the whole input at once.
    // `sizeHint` is the expected size of the result per input byte.
    std::string run(std::string_view in, SkipRule skip, std::string_view replacement,
                    RunEnd runEnd = nullptr, double sizeHint = 2.0,
                    RunConverter runConverter = nullptr) {
        std::string out;
        if (!ok()) {
            for (std::size_t i = 0; i < in.size(); i += skip(in.substr(i))) out.append(replacement);
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start on reuse
        out.resize(static_cast<std::size_t>(static_cast<double>(in.size()) * sizeHint) + 16);
        std::size_t written = 0;
        if (runEnd == nullptr) {
            convertPiece(in, skip, replacement, out, written);
        } else {
            for (std::size_t pos = 0; pos < in.size();) {
                const std::size_t asciiEnd = endOfAscii(in, pos);
                if (asciiEnd > pos) {
                    reserveFor(out, written, asciiEnd - pos);
                    std::memcpy(out.data() + written, in.data() + pos, asciiEnd - pos);
                    written += asciiEnd - pos;
                    pos = asciiEnd;
                }
                if (pos == in.size()) break;
                const std::size_t end = runEnd(in, pos);
                if (runConverter != nullptr)
                    runConverter(*this, in.substr(pos, end - pos), out, written);
                else
                    convertPiece(in.substr(pos, end - pos), skip, replacement, out, written);
                pos = end;
            }
        }
        // Flush any shift state (none for these encodings, but cheap and correct).
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.resize(out.size() - outLeft);
        return out;
    }

    // Converts one character alone: true, with its bytes in `out`, when the converter takes it.
    bool convertOne(std::string_view in, char (&out)[8], std::size_t& outLength) {
        if (!ok()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        outLength = sizeof out - outLeft;
        return rc != static_cast<std::size_t>(-1) && inLeft == 0;
    }

    static void reserveFor(std::string& out, std::size_t written, std::size_t more) {
        if (out.size() - written < more) out.resize(std::max(out.size() * 2, written + more) + 16);
    }

    // Converts one piece of the input, appending at out[written...].
  public:
    void convertPiece(std::string_view in, SkipRule skip, std::string_view replacement,
                      std::string& out, std::size_t& written) {
        std::size_t done = 0;
        while (done < in.size()) {
            // Input goes in windows: a bad byte costs one call on a short window, never a pass
            // over the whole rest of the input (the sanitizer build checks each call's range).
            const std::size_t window = std::min(in.size() - done, kWindow);
            const bool lastWindow = done + window == in.size();
            char* inPtr = const_cast<char*>(in.data() + done);
            std::size_t inLeft = window;
            char* outPtr = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            const std::size_t consumed = window - inLeft;
            written = out.size() - outLeft;
            done += consumed;
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // A character cut by the window's end is finished in the next window.
            if (err == EINVAL && !lastWindow && consumed > 0) continue;
            // EILSEQ (invalid or unmappable) or EINVAL (incomplete at the end): replace and go on.
            reserveFor(out, written, replacement.size());
            replacement.copy(out.data() + written, replacement.size());
            written += replacement.size();
            done += skip(in.substr(done));
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

  private:
    iconv_t cd_;
};

// What the converter makes of single characters, learnt as they turn up and then looked up:
// the converter is stateless for these encodings, so a character converts the same alone as
// anywhere in a text, and a table lookup costs a fraction of a converter call. Entries are
// 0 (not yet asked), kRefused, or the character's bytes with their count in the top byte.
class CharacterMemo {
  public:
    static constexpr std::uint32_t kRefused = 0xFF000000u;

    std::uint32_t get(std::size_t key) const {
        return entries_[key].load(std::memory_order_relaxed);
    }

    std::uint32_t learn(std::size_t key, Converter& converter, std::string_view character) {
        char bytes[8];
        std::size_t length = 0;
        std::uint32_t entry = kRefused;
        if (converter.convertOne(character, bytes, length) && length >= 1 && length <= 3) {
            entry = static_cast<std::uint32_t>(length) << 24;
            for (std::size_t i = 0; i < length; ++i)
                entry |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                         << (8 * i);
        }
        entries_[key].store(entry, std::memory_order_relaxed);
        return entry;
    }

    static void append(std::uint32_t entry, std::string& out, std::size_t& written) {
        const std::size_t length = entry >> 24;
        for (std::size_t i = 0; i < length; ++i)
            out[written++] = static_cast<char>((entry >> (8 * i)) & 0xFF);
    }

  private:
    std::array<std::atomic<std::uint32_t>, 65536> entries_{};
};

void appendText(std::string_view text, std::string& out, std::size_t& written) {
    text.copy(out.data() + written, text.size());
    written += text.size();
}

// GBK to UTF-8: a lead byte with a trail byte in range is one character, looked up; any other
// byte is judged by the converter alone, as it would be within the text.
void gbkRunToUtf8(Converter& converter, std::string_view run, std::string& out,
                  std::size_t& written) {
    static CharacterMemo memo;
    std::size_t i = 0;
    while (i < run.size()) {
        Converter::reserveFor(out, written, 8);
        const auto lead = static_cast<unsigned char>(run[i]);
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < run.size()) {
            const auto trail = static_cast<unsigned char>(run[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                const std::size_t key = (std::size_t{lead} << 8) | trail;
                std::uint32_t entry = memo.get(key);
                if (entry == 0) entry = memo.learn(key, converter, run.substr(i, 2));
                if (entry == CharacterMemo::kRefused)
                    appendText(kUtf8Replacement, out, written);
                else
                    CharacterMemo::append(entry, out, written);
                i += 2;
                continue;
            }
        }
        converter.convertPiece(run.substr(i, 1), skipGbk, kUtf8Replacement, out, written);
        i += 1;
    }
}

// UTF-8 to GBK: a complete two- or three-byte sequence is one character, looked up; anything
// else goes to the converter as the piece the skip rule would step over.
void utf8RunToGbk(Converter& converter, std::string_view run, std::string& out,
                  std::size_t& written) {
    static CharacterMemo memo;
    std::size_t i = 0;
    while (i < run.size()) {
        Converter::reserveFor(out, written, 8);
        const std::size_t length = utf8SequenceLength(run.substr(i));
        const auto c = static_cast<unsigned char>(run[i]);
        const std::size_t expected = (c >= 0xC2 && c <= 0xDF)   ? 2
                                     : (c >= 0xE0 && c <= 0xEF) ? 3
                                                                : 0;
        if (expected != 0 && length == expected) {
            std::size_t codePoint = expected == 2 ? (c & 0x1F) : (c & 0x0F);
            for (std::size_t k = 1; k < length; ++k)
                codePoint = (codePoint << 6) | (static_cast<unsigned char>(run[i + k]) & 0x3F);
            std::uint32_t entry = memo.get(codePoint);
            if (entry == 0) entry = memo.learn(codePoint, converter, run.substr(i, length));
            if (entry == CharacterMemo::kRefused)
                appendText(kGbkReplacement, out, written);
            else
                CharacterMemo::append(entry, out, written);
        } else {
            converter.convertPiece(run.substr(i, length), skipUtf8, kGbkReplacement, out, written);
        }
        i += length;
    }
}

// The converters of the fixed directions, opened once per thread: opening one costs more than
// converting a short value, and a converter may serve one thread only.
Converter& gbkToUtf8Converter() {
    thread_local Converter converter("UTF-8", kGbk);
    return converter;
}

Converter& utf8ToGbkConverter() {
    thread_local Converter converter(kGbk, "UTF-8");
    return converter;
}

}  // namespace

Text gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return Text(gbk);
    return gbkToUtf8Converter().run(gbk, skipGbk, kUtf8Replacement, gbkRunEnd, 1.5, gbkRunToUtf8);
}

Text utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    return utf8ToGbkConverter().run(utf8, skipUtf8, kGbkReplacement, utf8RunEnd, 1.0, utf8RunToGbk);
}

Bytes gbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    Bytes out = Converter("UTF-16LE", kGbk).run(gbk, skipGbk, kUtf16Replacement);
    out.append(2, '\0');
    return out;
}

Text utf16ToGbk(std::string_view utf16le) {
    std::size_t units = utf16le.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (utf16le[2 * i] == '\0' && utf16le[2 * i + 1] == '\0') {
            units = i;
            break;
        }
    }
    return Converter(kGbk, "UTF-16LE")
        .run(utf16le.substr(0, units * 2), skipUtf16, kGbkReplacement);
}

bool charsetToGbk(std::string_view bytes, std::string_view charset, Text& out) {
    const std::string name = charsets::normalName(charset);
    bool accepted = false;
    if (charsets::readWithoutConverter(name, bytes, out, accepted)) return accepted;
    // Any other charset goes through UTF-8, which holds every character, so a refusal there
    // always means a bad input byte.
    Converter toUtf8("UTF-8", name.c_str());
    if (!toUtf8.ok()) return false;
    out = utf8ToGbk(toUtf8.run(bytes, skipOneByte, kUtf8Replacement));
    return true;
}

}  // namespace korvalo
