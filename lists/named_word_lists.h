// Named word lists for the keyword filter (brand words, forbidden words, competitor words):
// GBK text files (files other editors saved in UTF-8 or UTF-16 load too), one word per line, in a
// folder of the data folder whose name begins with a dot, so the plan list never shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "book/store_names.h"
#include "text/text.h"

namespace korvalo {

// data root / ".词表"
std::filesystem::path wordListFolder(const std::filesystem::path& dataRoot);

// The saved lists' names (GBK), sorted; none while nothing was saved.
std::vector<Text> wordListNames(const std::filesystem::path& dataRoot);

// The longest list name the file system can hold with the file's ".txt" and the name of the
// temporary file it is saved through: bytes of UTF-8 here (a Chinese character takes three),
// UTF-16 units on Windows.
std::size_t maxWordListNameUnits();

enum class WordListOutcome { Done, BadName, NotFound, ReadFailed, WriteFailed };

struct WordListResult {
    WordListOutcome outcome = WordListOutcome::Done;
    NameProblem nameProblem = NameProblem::None;  // for BadName
    std::string error;                            // the system's reason (UTF-8)
    Text words;                                   // what was loaded
    bool done() const { return outcome == WordListOutcome::Done; }
};

// `name` is trimmed and must be usable as a file name (the rules of plan names, and short
// enough for maxWordListNameUnits). The words are stored as they stand (GBK, CR LF between
// lines), replacing a list of the same name.
WordListResult saveWordList(const std::filesystem::path& dataRoot, const Text& name,
                            const Text& words);
// Reads a list saved here (GBK) or by another editor: UTF-8 (with or without its mark) and
// UTF-16 (with its mark, or plainly full of zero bytes) are converted to GBK.
WordListResult loadWordList(const std::filesystem::path& dataRoot, const Text& name);

// The text of a word-list file's bytes as GBK, whatever of those encodings it is in.
Text wordListTextOfBytes(std::string_view bytes);

}  // namespace korvalo
