/*
 * Builds, caches and finds the general word-frequency dictionary, and reads and extends the
 * seller's own word file. loadGeneralDictionary stamps the source with its size and write time and
 * tries the cache with that stamp. Only on a miss does it read the source, build the table through
 * buildGeneralTable and write the cache. The seller's file is plain GBK lines, split by the same
 * nextLine helper; addSellerWord writes to it only while holding the data-folder lock.
 */
#include "insight/root_dictionary.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "book/atomic_file.h"
#include "book/data_folder_lock.h"
#include "book/record_store.h"
#include "insight/keyword_units.h"
#include "text/code_page.h"

namespace korvalo::insight {
namespace {

const char* const kCacheName = "jieba_dict.cache";
const char* const kBesideProgram = "jieba_dict.txt";

// Returns the line starting at `at` without its '\n' or a trailing '\r', and moves `at` past the
// '\n'. On a last line without one, `at` ends at size()+1, which ends the callers' `at < size()`
// loops.
std::string_view nextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

WordTable buildGeneralTable(std::string_view utf8Text) {
    // One conversion of the whole file; a word with a character GBK lacks comes back with
    // '?' in it and is left out (no dictionary word holds a real '?').
    const Text gbk = utf8ToGbk(utf8Text);
    std::vector<std::pair<Text, double>> counted;
    counted.reserve(360000);
    double total = 0;
    std::size_t at = 0;
    while (at < gbk.size()) {
        const std::string_view line = nextLine(gbk, at);
        const std::size_t space = line.find(' ');
        // A line with no space, or one starting with a space, has no word; it is skipped before
        // its count reaches total.
        if (space == 0 || space == std::string_view::npos) continue;
        const std::string_view word = line.substr(0, space);
        std::string_view rest = line.substr(space + 1);
        double freq = 0;
        // from_chars reads the leading number of "freq tag" and stops at the space; when it fails,
        // freq stays 0.
        std::from_chars(rest.data(), rest.data() + rest.size(), freq);
        if (!(freq > 0)) freq = 1;  // a word listed without a count counts once
        total += freq;
        // A word skipped for '?' has already added its count to total, so every listed count
        // shares the same denominator.
        if (word.find('?') != std::string_view::npos) continue;
        counted.emplace_back(foldKeyword(word), freq);
    }
    if (!(total > 0)) total = 1;
    const double logTotal = std::log(total);
    std::vector<std::pair<Text, float>> words;
    words.reserve(counted.size());
    for (auto& [word, freq] : counted)
        words.emplace_back(std::move(word), static_cast<float>(std::log(freq) - logTotal));
    return WordTable::build(words, static_cast<float>(-logTotal));
}

std::filesystem::path findGeneralDictionary(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> places;
    if (!programFolder.empty()) places.push_back(programFolder / kBesideProgram);
#ifndef _WIN32
    places.emplace_back("/usr/lib/python3/dist-packages/jieba/dict.txt");
    places.emplace_back("/usr/share/python3-jieba/jieba/dict.txt");
#endif
    std::error_code ec;
    for (const auto& p : places)
        if (std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

std::filesystem::path generalCacheFile(const std::filesystem::path& dataRoot) {
    return dataRoot / kCacheName;
}

GeneralLoad loadGeneralDictionary(const std::filesystem::path& source,
                                  const std::filesystem::path& cacheFile) {
    GeneralLoad load;
    std::error_code ec;
    const auto size = std::filesystem::file_size(source, ec);
    // file_size also fails on an empty path, so "no dictionary found" and "cannot stat" both end
    // here.
    if (source.empty() || ec) {
        load.problem = "找不到分词词典（jieba 的 dict.txt），请先安装 python3-jieba";
        return load;
    }
    const auto time = std::filesystem::last_write_time(source, ec);
    const std::int64_t stampA = static_cast<std::int64_t>(size);
    const std::int64_t stampB = ec ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
    auto table = std::make_shared<WordTable>();
    if (!cacheFile.empty()) {
        const FileRead cached = readWholeFile(cacheFile);
        if (cached.ok && table->read(cached.bytes, stampA, stampB)) {
            load.table = std::move(table);
            load.fromCache = true;
            return load;
        }
    }
    const FileRead text = readWholeFile(source);
    if (!text.ok || text.bytes.empty()) {
        load.problem = "无法读取分词词典：" + (text.ok ? std::string("文件是空的") : text.error);
        return load;
    }
    *table = buildGeneralTable(text.bytes);
    // A cache write that fails still returns the freshly built table.
    if (!cacheFile.empty()) writeWholeFileAtomically(cacheFile, table->serialize(stampA, stampB));
    load.table = std::move(table);
    return load;
}

std::filesystem::path sellerWordFile(const std::filesystem::path& dataRoot) {
    return dataRoot / pathComponent(utf8ToGbk("词根词典.txt"));
}

std::vector<Text> readSellerWords(const std::filesystem::path& dataRoot) {
    const FileRead file = readWholeFile(sellerWordFile(dataRoot));
    std::vector<Text> words;
    const std::string_view text = file.bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        Text word = trim(nextLine(text, at));
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

AddWordResult addSellerWord(const std::filesystem::path& dataRoot, const Text& word) {
    AddWordResult result;
    const Text clean = trim(word);
    // A word containing a line break would write more than one line, so it is refused as Empty,
    // like a blank one.
    if (clean.empty() || clean.find_first_of("\r\n") != Text::npos) {
        result.outcome = AddWordOutcome::Empty;
        return result;
    }
    // The lock lasts until return, so the read, the duplicate check and the append all see one
    // state of the file.
    DataFolderLock lock(dataRoot);
    if (!lock.held()) {
        result.outcome = lock.busy() ? AddWordOutcome::Busy : AddWordOutcome::Failed;
        result.error = lock.error();
        return result;
    }
    const std::filesystem::path file = sellerWordFile(dataRoot);
    const FileRead old = readWholeFile(file);
    if (!old.ok) {
        result.error = old.error;
        return result;
    }
    const Text folded = foldKeyword(clean);
    for (const Text& w : readSellerWords(dataRoot))
        if (foldKeyword(w) == folded) {
            result.outcome = AddWordOutcome::AlreadyThere;
            return result;
        }
    Bytes bytes = old.bytes;
    // When the last line has no line end, "\r\n" is added first so the new word starts its own
    // line.
    if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
    bytes += clean;
    bytes += "\r\n";
    if (!writeWholeFileAtomically(file, bytes, &result.error)) return result;
    result.outcome = AddWordOutcome::Added;
    return result;
}

}  // namespace korvalo::insight
