#include "book/store_names.h"

#include <array>
#include <cctype>
#include <string>

#include "text/code_page.h"

namespace korvalo {
namespace {

bool isDeviceName(std::string_view name) {
    // The device is named by the part before the first dot, trailing blanks ignored.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper;
    for (char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (auto device : plain)
        if (upper == device) return true;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
        return upper[3] >= '1' && upper[3] <= '9';
    return false;
}

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Length of the name as the file system counts it.
std::size_t folderNameUnits(std::string_view gbk) {
    const Text utf8 = gbkToUtf8(gbk);
#ifdef _WIN32
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;     // continuation byte
        units += (c & 0xF8) == 0xF0 ? 2 : 1;  // four-byte forms take a surrogate pair
    }
    return units;
#else
    return utf8.size();
#endif
}

}  // namespace

NameProblem storeNameProblem(std::string_view name) {
    if (name.empty()) return NameProblem::Empty;
    bool invalidPair = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isLeadByte(c)) {
            if (i + 1 < name.size() && isTrailByte(static_cast<unsigned char>(name[i + 1]))) {
                ++i;  // a whole double-byte character
                continue;
            }
            invalidPair = true;  // the next byte is a character of its own: checked next round
            continue;
        }
        if (c < 0x20 || c == 0x7F) return NameProblem::ControlCharacter;
        if (c == '/' || c == '\\') return NameProblem::Separator;
        if (c == ':') return NameProblem::Colon;
        if (c == 0xFF) invalidPair = true;
    }
    // A character that the code page cannot carry to the file system and back would leave a
    // folder the store cannot name again.
    if (invalidPair || utf8ToGbk(gbkToUtf8(name)) != name) return NameProblem::InvalidCharacter;
    if (folderNameUnits(name) > kMaxFolderNameUnits) return NameProblem::TooLong;
    if (name.back() == '.') return NameProblem::Dots;
    if (isDeviceName(name)) return NameProblem::DeviceName;
    return NameProblem::None;
}

}  // namespace korvalo
