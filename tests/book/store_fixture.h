// Helpers of the record store tests: a fixed clock, a fresh temporary data root, raw file access.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "text/clock.h"
#include "text/code_page.h"

namespace korvalo::testing {

class FixedClock final : public Clock {
  public:
    LocalDateTime time{2016, 2, 10, 19, 36, 39};
    LocalDateTime now() const override { return time; }
};

// GBK bytes of a UTF-8 literal.
inline Text G(const char* utf8) {
    return utf8ToGbk(utf8);
}

inline std::filesystem::path U(const char* utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8)));
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted.
inline std::vector<std::filesystem::path> entriesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string fixture(const char* name) {
    return readBytes(std::filesystem::path(KORVALO_TEST_DATA) / "app" / name);
}

// A fresh folder that is removed again at the end of the test.
class TempFolder {
  public:
#ifdef _WIN32
    // A Chinese folder name: every path of the test then needs the UTF-16 file calls.
    TempFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                (U("korvalo-账本-") += std::to_wstring(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
    }
#else
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvalo-store-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
#endif
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const {
        return path_;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace korvalo::testing
