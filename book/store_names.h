// Which plan names and product ids may become folder names of the store. A name is one path
// component; anything that could reach another folder, a drive or a device is refused, and so
// is anything the file system could not hold or the store could not list again.
#pragma once

#include <cstddef>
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
    InvalidCharacter,  // a lead byte without a valid trail byte, or a character the system
                       // code page cannot name (the folder could never be listed again)
    TooLong,           // longer than the file system allows for one folder name
};

// The longest folder name the file system takes: bytes of UTF-8 here, UTF-16 units on Windows.
inline constexpr std::size_t kMaxFolderNameUnits = 255;

// Checks a trimmed GBK name, character by character: a trail byte of a double-byte character
// may have the value of "\" without being one, but a byte that does not complete a valid pair
// stands for itself and is checked as such.
NameProblem storeNameProblem(std::string_view trimmedGbkName);

}  // namespace korvalo
