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

// The file of a list, or the reason the name cannot be one.
bool fileOf(const fs::path& dataRoot, const Text& name, fs::path& file, WordListResult& problem) {
    const Text trimmed = trim(name);
    const NameProblem p = storeNameProblem(trimmed);
    if (p != NameProblem::None) {
        problem = failed(WordListOutcome::BadName);
        problem.nameProblem = p;
        return false;
    }
    file = wordListFolder(dataRoot) / pathComponent(trimmed + kSuffix);
    return true;
}

}  // namespace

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
    r.words = textOfBytes(read.bytes);
    return r;
}

}  // namespace korvalo
