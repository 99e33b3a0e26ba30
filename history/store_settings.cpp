#include "history/store_settings.h"

#include <algorithm>
#include <cctype>

#include "book/atomic_file.h"
#include "history/history_store.h"
#include "text/code_page.h"

namespace korvalo::history {
namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t from = 0;
    while (from < s.size() && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    return s.substr(from);
}

// One line per value: a value never holds a line break.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

}  // namespace

StoreSettings readStoreSettings(const std::filesystem::path& dataRoot) {
    StoreSettings settings;
    const FileRead read = readWholeFile(dataRoot / kStoreSettingsFileName);
    if (!read.ok) return settings;
    const std::string text(read.bytes.begin(), read.bytes.end());
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (name == "shop") settings.shop = utf8ToGbk(value);
        if (name == "server") settings.server = value;
    }
    return settings;
}

bool writeStoreSettings(const std::filesystem::path& dataRoot, const StoreSettings& settings,
                        std::string* error) {
    const std::string text = "shop=" + oneLine(gbkToUtf8(settings.shop)) + "\n" +
                             "server=" + oneLine(settings.server) + "\n";
    return writeWholeFileAtomically(dataRoot / kStoreSettingsFileName, text, error);
}

Text shopNameOf(const StoreSettings& settings) {
    const std::string shop = trimmed(gbkToUtf8(settings.shop));
    return shop.empty() ? utf8ToGbk(kUnnamedShop) : utf8ToGbk(shop);
}

bool serverNamesPassword(const std::string& server) {
    std::string lower = server;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("password") != std::string::npos) return true;
    // postgresql://user:secret@host: a colon in the part before '@' after the scheme.
    const std::size_t scheme = lower.find("://");
    if (scheme == std::string::npos) return false;
    const std::size_t at = lower.find('@', scheme + 3);
    const std::size_t slash = lower.find('/', scheme + 3);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return false;
    return lower.find(':', scheme + 3) < at;
}

}  // namespace korvalo::history
