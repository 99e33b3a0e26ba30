// The dictionaries of the root-word analysis and their files.
//
//  - The general dictionary: the word-frequency file of the jieba segmenter's data (one
//    "word frequency tag" line per word, UTF-8; Debian's python3-jieba installs it as
//    /usr/lib/python3/dist-packages/jieba/dict.txt, the Windows install puts a copy named
//    jieba_dict.txt beside the program). Its compact form is cached in the data folder and
//    rebuilt when the source file's size or time changes.
//  - The seller's own words: "词根词典.txt" in the data folder, GBK, one word per line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "insight/word_table.h"
#include "text/text.h"

namespace korvalo::insight {

// The general dictionary's text (UTF-8) as a table of folded GBK words.
WordTable buildGeneralTable(std::string_view utf8DictionaryText);

// Where the general dictionary is: beside the program first, then where Debian installs it.
// Empty when there is none.
std::filesystem::path findGeneralDictionary(const std::filesystem::path& programFolder);

// The cache file of the compact form inside the data folder.
std::filesystem::path generalCacheFile(const std::filesystem::path& dataRoot);

struct GeneralLoad {
    std::shared_ptr<const WordTable> table;  // null when the source cannot be read
    bool fromCache = false;
    std::string problem;  // Chinese (UTF-8), when table is null
};

// The compact form from `cacheFile` when it matches `source`, else built from `source` and
// written to `cacheFile` (a cache that cannot be written only costs the next load its time).
GeneralLoad loadGeneralDictionary(const std::filesystem::path& source,
                                  const std::filesystem::path& cacheFile);

// The seller's word file "词根词典.txt" in the data folder.
std::filesystem::path sellerWordFile(const std::filesystem::path& dataRoot);
// Its words, trimmed, empty lines left out; none when the file is missing.
std::vector<Text> readSellerWords(const std::filesystem::path& dataRoot);

enum class AddWordOutcome { Added, AlreadyThere, Empty, Busy, Failed };
struct AddWordResult {
    AddWordOutcome outcome = AddWordOutcome::Failed;
    std::string error;  // the system's reason when Failed
};
// Appends `word` (GBK, trimmed) as a line of the seller's file under the data-folder lock;
// a word already there (in any letter case or width) is not added twice.
AddWordResult addSellerWord(const std::filesystem::path& dataRoot, const Text& word);

}  // namespace korvalo::insight
