// Which plan names and product ids may become folder names of the store. A name is one path
// component; anything that could reach another folder, a drive or a device is refused.
#pragma once

#include <string_view>

namespace korvalo {

enum class NameProblem {
    None,
    Empty,       // nothing left after trimming
    Dots,        // "." or "..", or a trailing dot (Windows drops it: "..." is the folder itself)
    Separator,   // "/" or "\"
    Colon,       // drive ("C:") or stream ("a:b") reference
    DeviceName,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension
    ControlCharacter,  // bytes below 0x20 and DEL
};

// Checks a trimmed GBK name. Separators are looked for on character boundaries only: the
// trail byte of a double-byte character may have the value of "\" without being one.
NameProblem storeNameProblem(std::string_view trimmedGbkName);

}  // namespace korvalo
