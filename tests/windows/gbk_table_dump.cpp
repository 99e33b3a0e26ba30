// Writes the code page 936 tables of the iconv layer into a folder, for the Windows run to
// compare with: gbk_to_unicode.txt and unicode_to_gbk.txt.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gbk_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream gbk(folder / "gbk_to_unicode.txt", std::ios::binary | std::ios::trunc);
    gbk << korvalo::testing::gbkTableText();
    std::ofstream unicode(folder / "unicode_to_gbk.txt", std::ios::binary | std::ios::trunc);
    unicode << korvalo::testing::unicodeTableText();
    gbk.close();
    unicode.close();
    if (!gbk || !unicode) {
        std::fprintf(stderr, "cannot write the tables into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
