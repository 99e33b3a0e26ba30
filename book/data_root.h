// Where the local book lives: the folder named by KORVALO_DATA_DIR when it is set, else
// "shuju" beside the program. The folder is created when missing.
#pragma once

#include <filesystem>
#include <functional>

namespace korvalo {

// `programFolder` is the folder of the executable; `overrideFolder` the value of
// KORVALO_DATA_DIR (null or empty: not set; UTF-8 on Windows). Creation failures are left to the
// first read or write, which reports them.
std::filesystem::path prepareDataRoot(const std::filesystem::path& programFolder,
                                      const char* overrideFolder);

// Whether new files can be made in `folder`: a probe file is created in it and removed again.
bool canCreateFilesIn(const std::filesystem::path& folder);

// Asked when the book cannot be kept beside the program: whether it may go into `offered`.
using OfferDataRoot = std::function<bool(const std::filesystem::path& unwritable,
                                         const std::filesystem::path& offered)>;

// prepareDataRoot, with a way out for a program unpacked where its user may not write (under
// Program Files) instead of a book that can never be saved: when no folder is set and no file
// can be made in "shuju" beside the program, the book goes into `userDataRoot` (a folder of the
// user's own) when a book is already there, or when `offer` accepts it. Declined, the folder
// beside the program stays, and every save says that it failed.
std::filesystem::path chooseDataRoot(const std::filesystem::path& programFolder,
                                     const char* overrideFolder,
                                     const std::filesystem::path& userDataRoot,
                                     const OfferDataRoot& offer);

}  // namespace korvalo
