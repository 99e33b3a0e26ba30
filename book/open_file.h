// Opening a file as a C stream by its path, whatever characters the path holds. On Windows the
// name goes to the system as UTF-16 (the narrow C calls would read it in the ANSI code page, which
// cannot hold every name), and the file is shared like any other open file.
#pragma once

#include <cstdio>
#include <filesystem>

namespace korvalo {

// `mode` is a C stream mode ("rb", "wb", ...). Null when the file could not be opened; errno
// then says why.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace korvalo
