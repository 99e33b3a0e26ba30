/*
 * Builds code page 936 tables from the linked conversion functions and parses such tables back
 * into lines. Each generator feeds every input through gbkToUtf16 and utf16ToGbk, then formats the
 * result as one tab-separated hex line. parseTable splits the text into each line's input and its
 * remaining fields.
 */
#include "gbk_table.h"

#include <cstdio>

#include "text/code_page.h"

namespace korvalo::testing {

namespace {

std::string hex(std::string_view bytes) {
    std::string out;
    char buffer[3];
    for (char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out;
}

// UTF-16LE bytes (without the closing zero unit) as units of four hex digits, space-separated.
std::string unitsHex(std::string_view utf16le) {
    std::string out;
    char buffer[5];
    // i + 1 < size skips an odd trailing byte, which cannot form a unit.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(utf16le[i]) |
                              static_cast<unsigned char>(utf16le[i + 1]) << 8;
        // A zero unit ends the list, so a terminator after the real units never shows. For
        // example, bytes 2D 4E 00 00 give 4E2D.
        if (unit == 0) break;
        std::snprintf(buffer, sizeof buffer, "%04X", unit);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

void addGbkLine(std::string& table, const std::string& gbk) {
    const Bytes utf16 = gbkToUtf16(gbk);
    table += hex(gbk) + '\t' + unitsHex(utf16) + '\t' + hex(utf16ToGbk(utf16)) + '\n';
}

}  // namespace

std::string gbkTableText() {
    std::string table;
    // One-byte inputs start at 0x01, and each lead 0x81-0xFE pairs with each trail 0x01-0xFF,
    // giving 255 + 126 × 255 lines.
    for (int a = 0x01; a <= 0xFF; ++a) addGbkLine(table, std::string(1, static_cast<char>(a)));
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x01; trail <= 0xFF; ++trail)
            addGbkLine(table, {static_cast<char>(lead), static_cast<char>(trail)});
    return table;
}

std::string unicodeTableText() {
    std::string table;
    for (unsigned unit = 0x0001; unit <= 0xFFFF; ++unit) {
        // The low byte goes first, as UTF-16LE, so unit 0x4E2D becomes bytes 2D 4E.
        const std::string utf16 = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        table += unitsHex(utf16) + '\t' + hex(utf16ToGbk(utf16)) + '\n';
    }
    return table;
}

std::vector<TableLine> parseTable(std::string_view text) {
    std::vector<TableLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no final newline, npos removes the rest, so the last line is still read and the
        // loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        TableLine parsed;
        std::size_t tab = line.find('\t');
        parsed.input = std::string(line.substr(0, tab));
        // Each tab starts a field: a line without a tab has no fields, and a trailing tab adds an
        // empty last field.
        while (tab != std::string_view::npos) {
            line.remove_prefix(tab + 1);
            tab = line.find('\t');
            parsed.fields.emplace_back(line.substr(0, tab));
        }
        lines.push_back(std::move(parsed));
    }
    return lines;
}

}  // namespace korvalo::testing
