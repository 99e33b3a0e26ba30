// Where the local book lives: the folder named by KORVALO_DATA_DIR when it is set, else
// "shuju" beside the program. The folder is created when missing.
#pragma once

#include <filesystem>

namespace korvalo {

// `programFolder` is the folder of the executable; `overrideFolder` the value of
// KORVALO_DATA_DIR (null or empty: not set; UTF-8 on Windows). Creation failures are left to the
// first read or write, which reports them.
std::filesystem::path prepareDataRoot(const std::filesystem::path& programFolder,
                                      const char* overrideFolder);

}  // namespace korvalo
