// Named word lists for the keyword filter (brand words, forbidden words, competitor words):
// GBK text files, one word per line, in a folder of the data folder whose name begins with a
// dot, so the plan list never shows it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "book/store_names.h"
#include "text/text.h"

namespace korvalo {

// data root / ".词表"
std::filesystem::path wordListFolder(const std::filesystem::path& dataRoot);

// The saved lists' names (GBK), sorted; none while nothing was saved.
std::vector<Text> wordListNames(const std::filesystem::path& dataRoot);

enum class WordListOutcome { Done, BadName, NotFound, ReadFailed, WriteFailed };

struct WordListResult {
    WordListOutcome outcome = WordListOutcome::Done;
    NameProblem nameProblem = NameProblem::None;  // for BadName
    std::string error;                            // the system's reason (UTF-8)
    Text words;                                   // what was loaded
    bool done() const { return outcome == WordListOutcome::Done; }
};

// `name` is trimmed and must be usable as a file name (the rules of plan names). The words
// are stored as they stand (CR LF between lines), replacing a list of the same name.
WordListResult saveWordList(const std::filesystem::path& dataRoot, const Text& name,
                            const Text& words);
WordListResult loadWordList(const std::filesystem::path& dataRoot, const Text& name);

}  // namespace korvalo
