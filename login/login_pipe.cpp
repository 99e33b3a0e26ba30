/*
 * Turns messages into tab-separated lines with %XX escapes and back, and cuts the byte stream into
 * lines. LineReader keeps unread bytes in `pending_`, with `start_` marking the first byte not yet
 * returned. Callers alternate feed with nextLine until it returns nothing.
 */
#include "login/login_pipe.h"

namespace korvalo::loginpipe {
namespace {

bool needsEscape(char c) {
    return c == '%' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendEscaped(std::string& out, std::string_view field) {
    static const char* hex = "0123456789ABCDEF";
    for (char c : field) {
        if (needsEscape(c)) {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            // The high and low nibble become two uppercase hex digits, so a tab (0x09) travels as
            // "%09".
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // A '%' needs two characters after it. A field ending in "%4" or "%" is rejected rather
        // than passed through.
        if (i + 2 >= field.size()) return std::nullopt;
        const int high = hexValue(field[i + 1]);
        const int low = hexValue(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example "%0A" gives 0*16+10, a line feed.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string encode(const Message& message) {
    std::string line;
    appendEscaped(line, message.kind);
    for (const std::string& field : message.fields) {
        line += '\t';
        appendEscaped(line, field);
    }
    line += '\n';
    return line;
}

std::optional<Message> decode(std::string_view line) {
    // Only one trailing CR is dropped, so lines ending in "\r\n" decode too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    Message message;
    bool first = true;
    while (true) {
        const std::size_t tab = line.find('\t');
        // With no tab left, substr takes the rest. Empty fields survive, so "a\t\tb" yields the
        // fields "" and "b".
        auto field = unescaped(line.substr(0, tab));
        if (!field) return std::nullopt;
        if (first)
            message.kind = std::move(*field);
        else
            message.fields.push_back(std::move(*field));
        first = false;
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    // A line such as "\tx" has an empty kind and is rejected.
    if (message.kind.empty()) return std::nullopt;
    return message;
}

void LineReader::feed(std::string_view bytes) {
    if (broken_) return;
    pending_.append(bytes);
    const std::size_t lastNewline = pending_.rfind('\n');
    // Counts only the bytes of the line still being received: with start_ 0 and pending "ab\ncd",
    // the last newline is at 2, so 2 bytes are unfinished.
    const std::size_t unfinished =
        pending_.size() -
        (lastNewline == std::string::npos || lastNewline < start_ ? start_ : lastNewline + 1);
    if (unfinished > kMaxLineBytes) {
        // Broken is permanent; later feeds are ignored and nextLine returns nothing.
        broken_ = true;
        pending_.clear();
        start_ = 0;
    }
}

std::optional<std::string> LineReader::nextLine() {
    if (broken_) return std::nullopt;
    const std::size_t end = pending_.find('\n', start_);
    if (end == std::string::npos) {
        // The consumed lines are erased in one go, only once no whole line is left, rather than
        // once per line.
        pending_.erase(0, start_);
        start_ = 0;
        return std::nullopt;
    }
    std::string line = pending_.substr(start_, end - start_);
    start_ = end + 1;
    return line;
}

}  // namespace korvalo::loginpipe
