/*
 * Picks and prepares the folder that holds the local book. prepareDataRoot only makes the folder
 * exist. chooseDataRoot adds a write probe through canCreateFilesIn and, when nothing can be
 * created beside the program, turns to the user's own folder. Every folder-creation error is
 * dropped into an unread error_code, so a failure first shows up when the book is read or written.
 */
#include "book/data_root.h"

#include <random>
#include <string>
#include <system_error>

#include "book/open_file.h"

namespace korvalo {

std::filesystem::path prepareDataRoot(const std::filesystem::path& programFolder,
                                      const char* overrideFolder) {
    std::error_code ec;
    if (overrideFolder && *overrideFolder) {
#ifdef _WIN32
        // On Windows the bytes are taken as UTF-8, so a folder name outside the narrow code page
        // still comes through whole.
        const std::filesystem::path root(
            std::u8string(reinterpret_cast<const char8_t*>(overrideFolder)));
#else
        std::filesystem::path root(overrideFolder);
#endif
        std::filesystem::create_directories(root, ec);
        return root;
    }
    std::filesystem::path root = programFolder / "shuju";
    // Only the last level is created, so if the program folder itself is gone, this fails
    // silently.
    if (!std::filesystem::exists(root, ec)) std::filesystem::create_directory(root, ec);
    return root;
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
    // Each thread has its own generator, so no locking is needed. The random suffix keeps probes
    // from threads or copies running at once from using the same name.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path probe =
        folder / (".korvalo-write-probe-" + std::to_string(random()) + ".tmp");
    std::FILE* file = openFile(probe, "wb");
    if (file == nullptr) return false;
    std::fclose(file);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

std::filesystem::path chooseDataRoot(const std::filesystem::path& programFolder,
                                     const char* overrideFolder,
                                     const std::filesystem::path& userDataRoot,
                                     const OfferDataRoot& offer) {
    const std::filesystem::path besideProgram = prepareDataRoot(programFolder, overrideFolder);
    // A folder set by the variable is never probed; it is used even when nothing can be written
    // there.
    if ((overrideFolder && *overrideFolder) || canCreateFilesIn(besideProgram))
        return besideProgram;
    std::error_code ec;
    const bool userBookThere = std::filesystem::is_directory(userDataRoot, ec);
    // A user folder that already exists wins without asking. With no offer, or one that declines,
    // the folder beside the program stays.
    if (!userBookThere && !(offer && offer(besideProgram, userDataRoot))) return besideProgram;
    std::filesystem::create_directories(userDataRoot, ec);
    return userDataRoot;
}

}  // namespace korvalo
