#include "book/store_names.h"

#include <array>
#include <cctype>
#include <string>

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

}  // namespace

NameProblem storeNameProblem(std::string_view name) {
    if (name.empty()) return NameProblem::Empty;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
            ++i;  // lead byte: its trail byte is part of the character
            continue;
        }
        if (c < 0x20 || c == 0x7F) return NameProblem::ControlCharacter;
        if (c == '/' || c == '\\') return NameProblem::Separator;
        if (c == ':') return NameProblem::Colon;
    }
    if (name.back() == '.') return NameProblem::Dots;
    if (isDeviceName(name)) return NameProblem::DeviceName;
    return NameProblem::None;
}

}  // namespace korvalo
