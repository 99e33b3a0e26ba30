/*
 * Keeps the folders and the loaded general table in one mutex-guarded static, shared by every
 * thread that asks for a segmenter.
 */
#include "insight/root_words.h"

#include <mutex>

#include "insight/root_dictionary.h"

namespace korvalo::insight {
namespace {

struct Places {
    std::mutex mutex;
    std::filesystem::path dataRoot;
    std::filesystem::path programFolder;
    std::shared_ptr<const WordTable> general;
};

Places& places() {
    static Places p;
    return p;
}

}  // namespace

void setRootWordPlaces(const std::filesystem::path& dataRoot,
                       const std::filesystem::path& programFolder) {
    Places& p = places();
    std::lock_guard guard(p.mutex);
    p.dataRoot = dataRoot;
    p.programFolder = programFolder;
    // Dropping the table makes the next currentSegmenter load it again from the new folders.
    p.general.reset();
}

std::filesystem::path rootWordDataFolder() {
    Places& p = places();
    std::lock_guard guard(p.mutex);
    return p.dataRoot;
}

SegmenterLoad currentSegmenter() {
    Places& p = places();
    // The mutex stays held through a dictionary load, so concurrent callers wait instead of
    // loading twice. A failed load leaves general null, so the next call tries again.
    std::lock_guard guard(p.mutex);
    SegmenterLoad load;
    if (!p.general) {
        const std::filesystem::path cache =
            p.dataRoot.empty() ? std::filesystem::path() : generalCacheFile(p.dataRoot);
        GeneralLoad general = loadGeneralDictionary(findGeneralDictionary(p.programFolder), cache);
        if (!general.table) {
            load.problem = general.problem;
            return load;
        }
        p.general = std::move(general.table);
    }
    // With no data folder set, there is neither a cache file nor any seller's words.
    const std::vector<Text> seller =
        p.dataRoot.empty() ? std::vector<Text>() : readSellerWords(p.dataRoot);
    load.segmenter = std::make_shared<Segmenter>(p.general, seller);
    return load;
}

}  // namespace korvalo::insight
