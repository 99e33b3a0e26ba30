// What the book of one product says about each keyword: placed (a record marked 正常),
// deleted (删除), good (a line of the good-keyword file), and since when. Built once from the
// product's three files, then asked for many keywords: the result lists mark every row by it.
//
// Keywords compare as the book's delete does: the whole keyword, exact, with ASCII letters
// compared without regard to case (the second byte of a double-byte character is never
// folded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace korvalo {

enum class KeywordStatus : std::uint8_t {
    None,     // no record (the keyword may still be good)
    Placed,   // at least one record reads 正常: the keyword is live
    Deleted,  // records only in the deleted form
};

struct KeywordState {
    KeywordStatus status = KeywordStatus::None;
    bool good = false;
    // Placed: the time text of the log entry that added it (the first add after its last
    // delete); deleted: the time text its record carries. Empty where nothing says.
    Text since;
};

// The keyword with ASCII letters in lower case, double-byte characters kept as they stand.
Text foldKeyword(std::string_view keyword);

class KeywordStateIndex {
  public:
    // `keywordFile`, `goodFile` and `log` are the whole files (GBK, CR LF records, zero bytes
    // ending nothing); `separator` is the field separator of the records.
    static KeywordStateIndex build(std::string_view keywordFile, std::string_view goodFile,
                                   std::string_view log, std::string_view separator);

    // Null when the book knows nothing of the keyword.
    const KeywordState* find(std::string_view keyword) const;
    std::size_t size() const { return states_.size(); }
    bool empty() const { return states_.empty(); }

  private:
    // Hashing and comparing fold ASCII case on the fly, so a look-up allocates nothing.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view keyword) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    KeywordState& entry(std::string_view keyword);

    std::unordered_map<Text, KeywordState, FoldedHash, FoldedEqual> states_;
};

// The state of each keyword, in order (null where the book knows nothing).
std::vector<const KeywordState*> markKeywords(const KeywordStateIndex& index,
                                              const std::vector<std::string_view>& keywords);

// The product folder of a plan and product id as the main window's combo boxes hold them
// (trimmed, checked as the store checks names); none when either is empty or unusable.
std::optional<std::filesystem::path> productBookFolder(const std::filesystem::path& dataRoot,
                                                       std::string_view plan,
                                                       std::string_view productId);

// Reads the product's keyword file, good-keyword file and operation log (a missing or
// unreadable file counts as empty: marks are a view, they never stop the program).
KeywordStateIndex loadKeywordStateIndex(const std::filesystem::path& productFolder,
                                        std::string_view separator);

// Sizes and modification times of those three files (and whether the folder exists), so a
// change by this program or another copy is seen by comparing two stamps.
struct BookStamp {
    std::vector<std::int64_t> parts;
    bool operator==(const BookStamp&) const = default;
};
BookStamp bookStamp(const std::filesystem::path& productFolder);

}  // namespace korvalo
