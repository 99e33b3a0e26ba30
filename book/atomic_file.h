// Whole-file reads and crash-safe whole-file rewrites of the record files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvalo {

struct FileRead {
    bool ok = true;     // false: the file exists but could not be read
    Bytes bytes;        // whole content, zero bytes included; empty for a missing file
    std::string error;  // the system's reason when !ok
};

// Reads a whole file. A missing file reads as empty and counts as success.
FileRead readWholeFile(const std::filesystem::path& file);

// Replaces `file` by `bytes` so that a crash at any moment leaves either the old or the new
// file whole: the bytes go to a temporary file in the same folder, are flushed to the disk,
// and the temporary file is renamed over the old one. On failure the old file is untouched,
// no temporary file is left, and `error` (if given) receives the system's reason.
bool writeWholeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                              std::string* error = nullptr);

// How much longer than the file's own name the temporary file's name may be: "." before it,
// ".tmp-", a process id (up to 10 digits), "-" and a 64-bit random number (up to 20 digits).
// A name the caller lets users choose must leave this much room.
inline constexpr std::size_t kTemporaryNameExtraUnits = 1 + 5 + 10 + 1 + 20;

}  // namespace korvalo
