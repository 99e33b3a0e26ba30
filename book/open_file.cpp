#include "book/open_file.h"

#ifdef _WIN32
#include <share.h>

#include <string>
#endif

namespace korvalo {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    // Shared for reading and writing: a caller may reach a file it already holds open by name.
    return ::_wfsopen(path.c_str(), wideMode.c_str(), _SH_DENYNO);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace korvalo
