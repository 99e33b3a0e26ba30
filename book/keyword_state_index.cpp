/*
 * Builds the state of each keyword of a product book from three file contents: the record file
 * (placed or deleted, with the deletion time), the free-text good list, and the log (since when a
 * keyword is placed). Keys are compared with ASCII letters folded to lower case, but the second
 * byte of a two-byte character is never folded. The same rule drives foldKeyword, the hash and the
 * equality, so they always agree. loadKeywordStateIndex reads the three files and treats any
 * unreadable one as empty. bookStamp gives numbers that change when any of those files changes.
 */
#include "book/keyword_state_index.h"

#include <system_error>

#include "book/atomic_file.h"
#include "book/record_store.h"
#include "book/store_names.h"

namespace korvalo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kPlaced = "\xd5\xfd\xb3\xa3";   // 正常
constexpr std::string_view kDeleted = "\xc9\xbe\xb3\xfd";  // 删除
constexpr std::string_view kAddedEntry =
    "\xb9\xd8\xbc\xfc\xb4\xca\xcc\xed\xbc\xd3\xb3\xc9\xb9\xa6";  // 关键词添加成功
constexpr std::string_view kDeletedEntry =
    "\xb9\xd8\xbc\xfc\xb4\xca\xc9\xbe\xb3\xfd\xb3\xc9\xb9\xa6";  // 关键词删除成功
constexpr std::string_view kYear = "\xc4\xea";                   // 年
constexpr std::string_view kMonth = "\xd4\xc2";                  // 月
constexpr std::string_view kDay = "\xc8\xd5";                    // 日
constexpr std::string_view kTimeUnits[] = {"\xca\xb1", "\xb7\xd6", "\xc3\xeb"};  // 时 分 秒
constexpr std::size_t kLogGap = 10;

// A byte in this range starts a two-byte character. The byte after it is a trail byte, and its
// value may fall inside 'A'..'Z'.
bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// `trail` says s[i] is the second byte of a two-byte character. For example, in 0x81 'A' the 'A'
// stays as it is, while in "AbC" every letter is lowered.
unsigned char foldAt(std::string_view s, std::size_t i, bool trail) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (trail) return c;
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Calls `each` with every CR LF delimited piece of `text`, the last one included.
template <class F>
void forEachLine(std::string_view text, F&& each) {
    // An empty text gives one empty piece. "a\r\nb\r\n" gives "a", "b" and then an empty piece,
    // which callers skip.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(kCrLf, start);
        if (end == std::string_view::npos) {
            each(text.substr(start));
            return;
        }
        each(text.substr(start, end - start));
        start = end + kCrLf.size();
    }
}

std::string_view trimSpaces(std::string_view s) {
    while (true) {
        if (s.starts_with(' '))
            s.remove_prefix(1);
        else if (s.starts_with("\xa1\xa1"))
            s.remove_prefix(2);
        else
            break;
    }
    // A trailing "\xa1\xa1" pair is kept when a lead byte stands just before it, because its first
    // byte is then read as that character's trail.
    while (true) {
        if (s.ends_with(' '))
            s.remove_suffix(1);
        else if (s.size() >= 2 && s.ends_with("\xa1\xa1") &&
                 !(s.size() >= 3 && isLeadByte(static_cast<unsigned char>(s[s.size() - 3]))))
            s.remove_suffix(2);
        else
            break;
    }
    return s;
}

// Reads the digits at `pos` followed by `unit`; moves `pos` past both.
bool digitsThen(std::string_view line, std::size_t& pos, std::string_view unit) {
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    // At least one digit is needed, and then the unit itself. On failure, pos goes back, so an
    // optional part can be skipped without losing the place.
    if (pos == start || line.substr(pos, unit.size()) != unit) {
        pos = start;
        return false;
    }
    pos += unit.size();
    return true;
}

// A log line that opens an entry: the time text, then 10 spaces. Gives the time text and
// the entry's first line.
bool entryHeader(std::string_view line, std::string_view& time, std::string_view& text) {
    std::size_t pos = 0;
    // Year, month and day are required. The three time parts are optional, because their results
    // are ignored, so a line that stops after the day still counts as a header.
    if (!digitsThen(line, pos, kYear) || !digitsThen(line, pos, kMonth) ||
        !digitsThen(line, pos, kDay))
        return false;
    for (std::string_view unit : kTimeUnits) digitsThen(line, pos, unit);
    // Exactly the first ten bytes after the time must be spaces. Any further spaces belong to the
    // entry text.
    if (line.size() < pos + kLogGap) return false;
    for (std::size_t i = pos; i < pos + kLogGap; ++i)
        if (line[i] != ' ') return false;
    time = line.substr(0, pos);
    text = line.substr(pos + kLogGap);
    return true;
}

}  // namespace

Text foldKeyword(std::string_view keyword) {
    Text out(keyword);
    bool trail = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(foldAt(keyword, i, trail));
        // A lead byte makes the next byte a trail, but only if a next byte exists. A trail byte
        // never starts a new pair. For example, 0x81 0x81 'A' gives lead, trail, then 'A' folded
        // to 'a'.
        trail = !trail && isLeadByte(static_cast<unsigned char>(keyword[i])) && i + 1 < out.size();
    }
    return out;
}

// The hash folds exactly as FoldedEqual does, so keys that differ only in ASCII letter case land
// in the same bucket, as the map requires.
std::size_t KeywordStateIndex::FoldedHash::operator()(std::string_view keyword) const {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    bool trail = false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        h = (h ^ foldAt(keyword, i, trail)) * 1099511628211ull;
        trail =
            !trail && isLeadByte(static_cast<unsigned char>(keyword[i])) && i + 1 < keyword.size();
    }
    return static_cast<std::size_t>(h);
}

bool KeywordStateIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    // Folding never changes the length, so equal sizes and a byte-by-byte check are enough. Each
    // side keeps its own trail flag, because their pairs may fall at different places.
    if (a.size() != b.size()) return false;
    bool trailA = false, trailB = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAt(a, i, trailA) != foldAt(b, i, trailB)) return false;
        trailA = !trailA && isLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size();
        trailB = !trailB && isLeadByte(static_cast<unsigned char>(b[i])) && i + 1 < b.size();
    }
    return true;
}

// The first mention of a keyword stores an owned copy with a default state. A later mention in a
// different letter case reaches the same entry.
KeywordState& KeywordStateIndex::entry(std::string_view keyword) {
    auto it = states_.find(keyword);
    if (it == states_.end()) it = states_.emplace(Text(keyword), KeywordState{}).first;
    return it->second;
}

const KeywordState* KeywordStateIndex::find(std::string_view keyword) const {
    const auto it = states_.find(keyword);
    return it == states_.end() ? nullptr : &it->second;
}

KeywordStateIndex KeywordStateIndex::build(std::string_view keywordFile, std::string_view goodFile,
                                           std::string_view log, std::string_view separator) {
    KeywordStateIndex index;
    // Reserves about one entry per 24 bytes of records, plus 16.
    index.states_.reserve(keywordFile.size() / 24 + 16);

    // Records: K + separator + 正常, or K + separator + 删除 + separator + time. Deleting marks
    // every placed record of K at once, so one placed record left means K is live again.
    const Text placedTail = Text(separator) + Text(kPlaced);
    const Text deletedMiddle = Text(separator) + Text(kDeleted) + Text(separator);
    forEachLine(keywordFile, [&](std::string_view record) {
        // The record must be longer than the tail, so a record with an empty keyword is skipped.
        // Moving from deleted or new to placed clears the deletion time.
        if (record.size() > placedTail.size() && record.ends_with(placedTail)) {
            KeywordState& s = index.entry(record.substr(0, record.size() - placedTail.size()));
            if (s.status != KeywordStatus::Placed) s.since.clear();
            s.status = KeywordStatus::Placed;
            return;
        }
        // The split is at the last match, so a keyword that contains the sequence itself still
        // splits correctly. A match at 0 would mean an empty keyword. A time that still holds a
        // separator makes the line count as neither kind.
        const std::size_t middle = record.rfind(deletedMiddle);
        if (middle == std::string_view::npos || middle == 0) return;
        const std::string_view time = record.substr(middle + deletedMiddle.size());
        if (time.find(separator) != std::string_view::npos) return;
        KeywordState& s = index.entry(record.substr(0, middle));
        if (s.status == KeywordStatus::Placed) return;
        s.status = KeywordStatus::Deleted;
        s.since = Text(time);  // the latest deletion comes last in the file
    });

    // Good keywords: every line of the free-text file, blanks trimmed.
    forEachLine(goodFile, [&](std::string_view line) {
        const std::string_view keyword = trimSpaces(line);
        if (!keyword.empty()) index.entry(keyword).good = true;
    });

    // Since when a placed keyword is placed: the log's first add after its last delete. The
    // since of a placed keyword is empty until the log sets it, and a delete empties it again.
    enum class Entry { Other, Added, Deleted } current = Entry::Other;
    std::string_view currentTime;
    // A header sets the kind and time of the entry. Each non-empty line after it, up to the next
    // header, is a keyword of that entry. Lines under any other kind of entry are ignored.
    forEachLine(log, [&](std::string_view line) {
        std::string_view time, text;
        if (entryHeader(line, time, text)) {
            current = text == kAddedEntry     ? Entry::Added
                      : text == kDeletedEntry ? Entry::Deleted
                                              : Entry::Other;
            currentTime = time;
            return;
        }
        if (current == Entry::Other || line.empty()) return;
        const auto known = index.states_.find(line);
        // Only keywords placed in the record file are touched, so log lines never change a deleted
        // keyword's time.
        if (known == index.states_.end() || known->second.status != KeywordStatus::Placed) return;
        Text& since = known->second.since;
        // For a placed K, an add at T1 sets since to T1, a delete at T2 clears it, and an add at
        // T3 sets it to T3. A later add without a delete keeps T3.
        if (current == Entry::Deleted)
            since.clear();
        else if (since.empty())
            since = Text(currentTime);
    });
    return index;
}

std::vector<const KeywordState*> markKeywords(const KeywordStateIndex& index,
                                              const std::vector<std::string_view>& keywords) {
    std::vector<const KeywordState*> marks;
    marks.reserve(keywords.size());
    // Gives one pointer per keyword, in the same order, and nullptr for an unknown keyword. The
    // pointers point into `index` and are valid only while it lives.
    for (std::string_view keyword : keywords) marks.push_back(index.find(keyword));
    return marks;
}

std::optional<fs::path> productBookFolder(const fs::path& dataRoot, std::string_view plan,
                                          std::string_view productId) {
    const Text p = trim(plan);
    const Text id = trim(productId);
    // The plan and id are checked after trimming. If either has a name problem, no folder is
    // given.
    if (storeNameProblem(p) != NameProblem::None || storeNameProblem(id) != NameProblem::None)
        return std::nullopt;
    return dataRoot / pathComponent(p) / pathComponent(id);
}

KeywordStateIndex loadKeywordStateIndex(const fs::path& folder, std::string_view separator) {
    // A file that fails to read counts as empty. A missing log, for example, leaves every since
    // empty.
    const auto read = [&](const Text& name) {
        FileRead file = readWholeFile(folder / pathComponent(name));
        return file.ok ? std::move(file.bytes) : Bytes();
    };
    const Bytes keywords = read(kKeywordFileName);
    const Bytes good = read(kGoodKeywordFileName);
    const Bytes log = read(kLogFileName);
    return KeywordStateIndex::build(keywords, good, log, separator);
}

BookStamp bookStamp(const fs::path& folder) {
    BookStamp stamp;
    std::error_code ec;
    // The stamp has seven numbers: whether the folder exists, then the size and write time of each
    // of the three files. A value that cannot be read gives -1.
    stamp.parts.push_back(fs::is_directory(folder, ec) ? 1 : 0);
    for (const Text* name : {&kKeywordFileName, &kGoodKeywordFileName, &kLogFileName}) {
        const fs::path file = folder / pathComponent(*name);
        const auto size = fs::file_size(file, ec);
        // `ec` is shared, but each call sets it anew, so -1 reflects only the call just made.
        stamp.parts.push_back(ec ? -1 : static_cast<std::int64_t>(size));
        const auto time = fs::last_write_time(file, ec);
        stamp.parts.push_back(ec ? -1 : static_cast<std::int64_t>(time.time_since_epoch().count()));
    }
    return stamp;
}

}  // namespace korvalo
