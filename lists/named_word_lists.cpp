#include "lists/named_word_lists.h"

#include <algorithm>
#include <system_error>

#include "book/atomic_file.h"
#include "book/record_store.h"
#include "text/code_page.h"

namespace korvalo {
namespace fs = std::filesystem;
namespace {

const Text kFolderName = ".\xb4\xca\xb1\xed";  // .词表
const std::string kSuffix = ".txt";

WordListResult failed(WordListOutcome outcome, std::string error = {}) {
    WordListResult r;
    r.outcome = outcome;
    r.error = std::move(error);
    return r;
}

// Length of a name as the file system counts it.
std::size_t nameUnits(const Text& gbk) {
    const Text utf8 = gbkToUtf8(gbk);
#ifdef _WIN32
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;
        units += (c & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
#else
    return utf8.size();
#endif
}

// The file of a list, or the reason the name cannot be one.
bool fileOf(const fs::path& dataRoot, const Text& name, fs::path& file, WordListResult& problem) {
    const Text trimmed = trim(name);
    NameProblem p = storeNameProblem(trimmed);
    // A name that passes here must be savable: the file and its temporary twin are longer.
    if (p == NameProblem::None && nameUnits(trimmed) > maxWordListNameUnits())
        p = NameProblem::TooLong;
    if (p != NameProblem::None) {
        problem = failed(WordListOutcome::BadName);
        problem.nameProblem = p;
        return false;
    }
    file = wordListFolder(dataRoot) / pathComponent(trimmed + kSuffix);
    return true;
}

// Whether `bytes` are whole UTF-8 holding at least one character of three bytes (Chinese).
// GBK text practically never passes both: its pairs rarely form such sequences throughout.
bool readsAsChineseUtf8(std::string_view bytes) {
    bool wide = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4;
        else
            return false;
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        if (length == 3) wide = true;
        i += length;
    }
    return wide;
}

Text utf16Text(std::string_view bytes, bool bigEndian) {
    std::string little(bytes.substr(0, bytes.size() & ~std::size_t{1}));
    if (bigEndian)
        for (std::size_t i = 0; i + 1 < little.size(); i += 2) std::swap(little[i], little[i + 1]);
    return utf16ToGbk(little);
}

}  // namespace

std::size_t maxWordListNameUnits() {
    return kMaxFolderNameUnits - kSuffix.size() - kTemporaryNameExtraUnits;
}

Text wordListTextOfBytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8ToGbk(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return utf16Text(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return utf16Text(bytes.substr(2), true);
    // UTF-16 without its mark: zero bytes, which GBK and UTF-8 text never holds, mostly on
    // one side of each pair (the high byte of ASCII characters).
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 ? oddZeros : evenZeros);
    if (oddZeros + evenZeros > 0 && bytes.size() % 2 == 0)
        return utf16Text(bytes, evenZeros > oddZeros);
    if (readsAsChineseUtf8(bytes)) return utf8ToGbk(bytes);
    return textOfBytes(bytes);
}

fs::path wordListFolder(const fs::path& dataRoot) {
    return dataRoot / pathComponent(kFolderName);
}

std::vector<Text> wordListNames(const fs::path& dataRoot) {
    std::vector<Text> names;
    std::error_code ec;
    fs::directory_iterator it(wordListFolder(dataRoot), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::u8string raw = it->path().filename().u8string();
        const std::string utf8(raw.begin(), raw.end());
        if (utf8.size() <= kSuffix.size() || !utf8.ends_with(kSuffix)) continue;
        const std::string stem = utf8.substr(0, utf8.size() - kSuffix.size());
        Text gbk = utf8ToGbk(stem);
        if (gbkToUtf8(gbk) != stem) continue;  // a name GBK cannot hold could not be loaded
        names.push_back(std::move(gbk));
    }
    std::sort(names.begin(), names.end());
    return names;
}

WordListResult saveWordList(const fs::path& dataRoot, const Text& name, const Text& words) {
    fs::path file;
    WordListResult r;
    if (!fileOf(dataRoot, name, file, r)) return r;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    if (!writeWholeFileAtomically(file, words, &error))
        return failed(WordListOutcome::WriteFailed, error);
    return r;
}

WordListResult loadWordList(const fs::path& dataRoot, const Text& name) {
    fs::path file;
    WordListResult r;
    if (!fileOf(dataRoot, name, file, r)) return r;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return failed(WordListOutcome::NotFound);
    FileRead read = readWholeFile(file);
    if (!read.ok) return failed(WordListOutcome::ReadFailed, read.error);
    r.words = wordListTextOfBytes(read.bytes);
    return r;
}

}  // namespace korvalo
