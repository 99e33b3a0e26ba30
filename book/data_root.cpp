#include "book/data_root.h"

#include <system_error>

namespace korvalo {

std::filesystem::path prepareDataRoot(const std::filesystem::path& programFolder,
                                      const char* overrideFolder) {
    std::error_code ec;
    if (overrideFolder && *overrideFolder) {
#ifdef _WIN32
        const std::filesystem::path root(
            std::u8string(reinterpret_cast<const char8_t*>(overrideFolder)));
#else
        std::filesystem::path root(overrideFolder);
#endif
        std::filesystem::create_directories(root, ec);
        return root;
    }
    std::filesystem::path root = programFolder / "shuju";
    if (!std::filesystem::exists(root, ec)) std::filesystem::create_directory(root, ec);
    return root;
}

}  // namespace korvalo
