/*
 * Keeps the local book on disk: plan and product-id folders under the data root, and in each
 * product folder three GBK text files of CR LF separated records. Each change checks the trimmed
 * names first, then takes the data-folder lock, reads the whole file, changes it in memory, writes
 * it back atomically and, still under that lock, appends an entry to the product's operation log;
 * editBook carries this path for the keyword files. Names stay GBK Text and become file-system
 * names only through pathComponent, and listSubdirectories keeps only names that survive that
 * conversion. Failures come back as StoreResult outcomes carrying the concerned name and the
 * system's reason.
 */
#include "book/record_store.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "book/atomic_file.h"
#include "book/file_error_reason.h"
#include "text/code_page.h"
#include "text/text_cuts.h"

namespace korvalo {
namespace fs = std::filesystem;

// GBK bytes, so that books written by earlier versions match byte for byte.
const Text kLogFileName = "\xb2\xd9\xd7\xf7\xc8\xd5\xd6\xbe.txt";                  // 操作日志
const Text kKeywordFileName = "\xb9\xd8\xbc\xfc\xb4\xca.txt";                      // 关键词
const Text kGoodKeywordFileName = "\xd3\xc5\xd6\xca\xb9\xd8\xbc\xfc\xb4\xca.txt";  // 优质关键词

namespace {

// Records are separated by CR LF, never ended by it: every append puts CR LF before the new
// record.
const Text kCrLf = "\r\n";
const Text kPlaced = "\xd5\xfd\xb3\xa3";   // 正常
const Text kDeleted = "\xc9\xbe\xb3\xfd";  // 删除
const Text kKeywordsAdded =
    "\xb9\xd8\xbc\xfc\xb4\xca\xcc\xed\xbc\xd3\xb3\xc9\xb9\xa6";  // 关键词添加成功
const Text kKeywordsDeleted =
    "\xb9\xd8\xbc\xfc\xb4\xca\xc9\xbe\xb3\xfd\xb3\xc9\xb9\xa6";             // 关键词删除成功
const Text kNoteMark = "\xa3\xa8\xc8\xd5\xd6\xbe\xb1\xb8\xd7\xa2\xa3\xa9";  // （日志备注）
const Text kCreated = "---\xb4\xb4\xbd\xa8\xb3\xc9\xb9\xa6";                // ---创建成功
const Text kLogGap(10, ' ');

// Builds a result with the given outcome, file and reason; badName and nameProblem keep their
// defaults.
StoreResult outcome(StoreOutcome what, Text file = {}, std::string error = {}) {
    StoreResult r;
    r.outcome = what;
    r.file = std::move(file);
    r.error = std::move(error);
    return r;
}

// Only the kind and the problem are set; file and error stay empty, so the message is built from
// the name rules alone.
StoreResult badName(NameKind kind, NameProblem problem) {
    StoreResult r;
    r.outcome = StoreOutcome::BadName;
    r.badName = kind;
    r.nameProblem = problem;
    return r;
}

// ASCII letters folded to lower case; a double-byte character is kept as it stands, so a trail
// byte that happens to have a letter's value is never folded.
Text foldAsciiCase(std::string_view text) {
    Text out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // A lead byte skips the byte after it. Example: "A", a lead byte 0xC4, then 0x41 gives
        // "a", 0xC4, 0x41: the trail 0x41 stays upper case. A lead byte as the last byte has
        // nothing to skip and, being above 0x7F, is left as it is.
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Marks the placed records of the keywords (given folded by foldAsciiCase) in one pass over
// the book, so a long list of keywords against a long book stays quick. A record is one CR LF
// delimited piece of the book, and it belongs to keyword K when it is exactly K + separator +
// 正常 (ASCII case of K ignored); it keeps its own keyword text. Everything else, zero bytes
// included, is kept byte for byte.
Bytes markDeleted(std::string_view book, const std::unordered_set<Text>& foldedKeywords,
                  const Text& separator, const Text& time) {
    // A record counts as placed only if it ends with exactly this tail; a deleted record does not,
    // so deleting a keyword twice leaves its first time in place.
    const Text placedTail = separator + kPlaced;
    // A marked record becomes keyword + separator + 删除 + separator + time. Example with "------":
    // "Shoe------正常" with "shoe" in the set gives "Shoe------删除------" followed by the time text.
    const Text deletedTail = separator + kDeleted + separator + time;
    Bytes out;
    out.reserve(book.size() + 64);
    size_t start = 0;
    while (true) {
        const size_t end = book.find(kCrLf, start);
        const std::string_view record = book.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // When the record is shorter than the tail, the unsigned count wraps and substr yields the
        // whole record; the keyword is used only after the size test below has passed.
        const std::string_view keyword = record.substr(0, record.size() - placedTail.size());
        // The strict size test requires a non-empty keyword, so a record that is only the tail is
        // kept as it stands.
        if (record.size() > placedTail.size() && record.ends_with(placedTail) &&
            foldedKeywords.contains(foldAsciiCase(keyword))) {
            out.append(keyword);
            out += deletedTail;
        } else {
            out.append(record);
        }
        // The last piece has no CR LF after it, so none is added: a book that ends in CR LF gives
        // an empty last piece and keeps its ending.
        if (end == std::string_view::npos) break;
        out += kCrLf;
        start = end + kCrLf.size();
    }
    return out;
}

}  // namespace

#ifdef _WIN32
namespace {

// UTF-16 units of a Windows name as the little-endian bytes the code-page layer takes.
Text gbkOfWide(const std::wstring& wide) {
    Bytes utf16;
    utf16.reserve(wide.size() * 2);
    for (wchar_t unit : wide) {
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    // Characters GBK cannot hold come back as utf16ToGbk makes them; listSubdirectories drops such
    // names by converting back and comparing.
    return utf16ToGbk(utf16);
}

}  // namespace

fs::path pathComponent(const Text& gbkName) {
    // Code page 936 to UTF-16 through the system's converter; the name goes to the wide calls.
    const Bytes utf16 = gbkToUtf16(gbkName);
    std::wstring wide;
    // An odd byte left at the end is ignored.
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(utf16[i]) |
                                               static_cast<unsigned char>(utf16[i + 1]) << 8);
        // The name ends at the first zero unit, so anything after a zero byte never reaches the
        // path.
        if (unit == 0) break;
        wide.push_back(unit);
    }
    return fs::path(wide);
}
#else
fs::path pathComponent(const Text& gbkName) {
    const Text utf8 = gbkToUtf8(gbkName);
    // Built from a u8string so that fs::path takes the bytes as UTF-8.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
#endif

std::vector<Text> listSubdirectories(const fs::path& folder) {
    std::vector<Text> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec here, so the loop never runs and the list is empty.
    fs::directory_iterator it(folder, ec), end;
    // An error while stepping ends the loop; the names gathered so far are still returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as no folder and is skipped.
        if (!it->is_directory(typeError)) continue;
#ifdef _WIN32
        const std::wstring wide = it->path().filename().wstring();
        if (wide.empty() || wide.front() == L'.') continue;
        Text gbk = gbkOfWide(wide);
        // Only names that convert to GBK and back unchanged are kept, so each listed name reaches
        // the same folder through pathComponent.
        if (pathComponent(gbk).native() != wide) continue;
#else
        const std::u8string raw = it->path().filename().u8string();
        const std::string utf8(raw.begin(), raw.end());
        if (utf8.empty() || utf8.front() == '.') continue;
        Text gbk = utf8ToGbk(utf8);
        if (gbkToUtf8(gbk) != utf8) continue;
#endif
        names.push_back(std::move(gbk));
    }
    // Sorted by GBK bytes, not by how the characters read.
    std::sort(names.begin(), names.end());
    return names;
}

// clock_ is a reference, so the Clock must outlive the store.
RecordStore::RecordStore(fs::path dataRoot, const Clock& clock, std::chrono::milliseconds lockWait,
                         Text fieldSeparator)
    : root_(std::move(dataRoot)),
      clock_(clock),
      lockWait_(lockWait),
      separator_(std::move(fieldSeparator)) {}

// The order matters: a held lock is success even if an error was recorded; a busy folder is
// reported before any lock-file fault; only what remains is the caller's own failure for `name`.
StoreResult RecordStore::lockProblem(const DataFolderLock& lock, StoreOutcome failure,
                                     const Text& name) {
    if (lock.held()) return {};
    if (lock.busy()) return outcome(StoreOutcome::Busy);
    if (lock.lockFileFailed())
        return outcome(StoreOutcome::LockFailed, DataFolderLock::kFileName, lock.error());
    return outcome(failure, name, lock.error());
}

std::vector<Text> RecordStore::plans() const {
    return listSubdirectories(root_);
}

std::vector<Text> RecordStore::productIds(const Text& plan) const {
    // A bad plan name yields no product ids rather than an error.
    if (!checkPlan(plan).done()) return {};
    return listSubdirectories(root_ / pathComponent(trim(plan)));
}

StoreResult RecordStore::checkPlan(const Text& plan) const {
    // Trimmed before checking, so " a " is checked and used as "a".
    NameProblem problem = storeNameProblem(trim(plan));
    if (problem != NameProblem::None) return badName(NameKind::Plan, problem);
    return {};
}

StoreResult RecordStore::checkPlanAndProduct(const Text& plan, const Text& productId) const {
    StoreResult r = checkPlan(plan);
    if (!r.done()) return r;
    NameProblem problem = storeNameProblem(trim(productId));
    if (problem != NameProblem::None) return badName(NameKind::Product, problem);
    return {};
}

// For callers that do not hold the lock yet; createIn and editBook run under their caller's lock
// and call appendLogEntryLocked directly.
StoreResult RecordStore::appendLogEntry(const fs::path& folder, const Text& entry) {
    DataFolderLock lock(root_, lockWait_);
    if (StoreResult r = lockProblem(lock, StoreOutcome::LogWriteFailed, kLogFileName); !r.done())
        return r;
    return appendLogEntryLocked(folder, entry);
}

StoreResult RecordStore::appendLogEntryLocked(const fs::path& folder, const Text& entry) {
    const fs::path file = folder / pathComponent(kLogFileName);
    FileRead old = readWholeFile(file);
    if (!old.ok) return outcome(StoreOutcome::LogWriteFailed, kLogFileName, old.error);
    Bytes text = std::move(old.bytes);
    // The log's old bytes are kept and one entry is added after CR LF. Example: "X" becomes "X",
    // CR LF, the time text, ten spaces, entry; an empty log therefore begins with CR LF.
    text += kCrLf + timeText(clock_.now()) + kLogGap + entry;
    std::string error;
    if (!writeWholeFileAtomically(file, text, &error))
        return outcome(StoreOutcome::LogWriteFailed, kLogFileName, error);
    return {};
}

StoreResult RecordStore::createIn(const fs::path& parent, const Text& name) {
    const fs::path folder = parent / pathComponent(name);
    std::error_code created;
    // Its error serves only as a fallback reason; whether the folder now stands is decided by the
    // status check below.
    fs::create_directory(folder, created);  // one level only; an existing folder is fine
    std::error_code ec;
    if (fs::status(folder, ec).type() != fs::file_type::directory) {
        // A parent that is missing, or is no folder, is a missing plan.
        std::error_code parentError;
        const fs::file_type parentType = fs::status(parent, parentError).type();
        // The plan counts as missing when the parent is absent, or is something other than a
        // folder while its status could be read.
        if (parentType == fs::file_type::not_found ||
            (parentType != fs::file_type::directory && !parentError))
            return outcome(StoreOutcome::MissingPlan);
        // The new folder's own not-found only follows from the failed create, so the create's or
        // the parent's error is the better reason.
        if (ec.value() == ENOENT) ec.clear();
        const std::error_code& why = ec ? ec : created ? created : parentError;
        return outcome(StoreOutcome::CreateFailed, name,
                       why ? fileErrorReason(why) : fileErrorReason(EEXIST));
    }
    // A new folder, plan or product, gets a creation entry in its own log, written under the
    // caller's lock.
    return appendLogEntryLocked(folder, name + kCreated);
}

StoreResult RecordStore::deleteIn(const fs::path& parent, const Text& name) {
    const fs::path target = parent / pathComponent(name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    // Nothing of that name means nothing to delete: success, so deleting twice is not an error.
    if (status.type() == fs::file_type::not_found) return {};
    if (ec) return outcome(StoreOutcome::DeleteFailed, name, fileErrorReason(ec));
    // Only folders are plans or product ids; a file of the same name (a log) is left alone.
    const bool link = fs::is_symlink(status);
    if (!link && !fs::is_directory(status)) return {};
    // The folder must really lie under the data root, whatever links stand on the way.
    std::error_code rootError, parentError;
    // weakly_canonical follows links in the parts that exist, so a linked parent is judged by
    // where it really is.
    const fs::path realRoot = fs::weakly_canonical(root_, rootError);
    const fs::path realParent = fs::weakly_canonical(parent, parentError);
    if (rootError || parentError)
        return outcome(StoreOutcome::DeleteFailed, name,
                       fileErrorReason(rootError ? rootError : parentError));
    const fs::path relative = realParent.lexically_relative(realRoot);
    // An empty relative path means the two cannot be related; a leading ".." means the parent lies
    // outside. Example: root /data and parent /data/p give "p"; a parent resolving to /other gives
    // "../other" and is refused.
    if (relative.empty() || *relative.begin() == "..")
        return outcome(StoreOutcome::DeleteFailed, name, "不在数据目录内");  // reasons are UTF-8
    if (link)
        fs::remove(target, ec);  // the link only, never what it points to
    else
        fs::remove_all(target, ec);
    if (ec) return outcome(StoreOutcome::DeleteFailed, name, fileErrorReason(ec));
    return {};
}

StoreResult RecordStore::createPlan(const Text& plan) {
    // Only a truly empty text stops here; a text of spaces is not empty and goes on to the name
    // check.
    if (plan.empty()) return outcome(StoreOutcome::NothingToDo);
    StoreResult r = checkPlan(plan);
    if (!r.done()) return r;
    DataFolderLock lock(root_, lockWait_);
    if (r = lockProblem(lock, StoreOutcome::CreateFailed, trim(plan)); !r.done()) return r;
    r = createIn(root_, trim(plan));
    // createIn says MissingPlan when its parent is gone, and here that parent is the data root, so
    // it becomes a create failure with the not-found reason.
    if (r.outcome == StoreOutcome::MissingPlan) {
        // The data root itself is gone.
        r = outcome(StoreOutcome::CreateFailed, trim(plan),
                    std::generic_category().message(ENOENT));
    }
    return r;
}

StoreResult RecordStore::deletePlan(const Text& plan) {
    if (plan.empty()) return outcome(StoreOutcome::NothingToDo);
    StoreResult r = checkPlan(plan);
    if (!r.done()) return r;
    DataFolderLock lock(root_, lockWait_);
    if (r = lockProblem(lock, StoreOutcome::DeleteFailed, trim(plan)); !r.done()) return r;
    return deleteIn(root_, trim(plan));
}

StoreResult RecordStore::createProductId(const Text& plan, const Text& productId) {
    if (plan.empty() || productId.empty()) return outcome(StoreOutcome::NothingToDo);
    StoreResult r = checkPlanAndProduct(plan, productId);
    if (!r.done()) return r;
    DataFolderLock lock(root_, lockWait_);
    if (r = lockProblem(lock, StoreOutcome::CreateFailed, trim(productId)); !r.done()) return r;
    r = createIn(root_ / pathComponent(trim(plan)), trim(productId));
    // The message then names the plan that is missing, not the product id.
    if (r.outcome == StoreOutcome::MissingPlan) r.file = trim(plan);
    return r;
}

StoreResult RecordStore::deleteProductId(const Text& plan, const Text& productId) {
    if (plan.empty() || productId.empty()) return outcome(StoreOutcome::NothingToDo);
    StoreResult r = checkPlanAndProduct(plan, productId);
    if (!r.done()) return r;
    DataFolderLock lock(root_, lockWait_);
    if (r = lockProblem(lock, StoreOutcome::DeleteFailed, trim(productId)); !r.done()) return r;
    return deleteIn(root_ / pathComponent(trim(plan)), trim(productId));
}

StoreResult RecordStore::productFolder(const Text& plan, const Text& productId,
                                       fs::path& folder) const {
    // The untrimmed texts are tested for emptiness before any name check, so an unselected combo
    // box gives NeedPlanAndProduct.
    if (plan.empty() || productId.empty()) return outcome(StoreOutcome::NeedPlanAndProduct);
    StoreResult r = checkPlanAndProduct(plan, productId);
    if (!r.done()) return r;
    folder = root_ / pathComponent(trim(plan)) / pathComponent(trim(productId));
    return {};
}

StoreResult RecordStore::editBook(const Text& plan, const Text& productId, const Text& editText,
                                  const Text& fileName, const std::function<void(Bytes&)>& edit,
                                  const Text& logEntry) {
    fs::path folder;
    StoreResult r = productFolder(plan, productId, folder);
    if (!r.done()) return r;
    // Checked after the names, so a bad name is reported even when the edit box is empty.
    if (editText.empty()) return outcome(StoreOutcome::NothingToDo);
    DataFolderLock lock(root_, lockWait_);
    if (r = lockProblem(lock, StoreOutcome::WriteFailed, fileName); !r.done()) return r;
    const fs::path file = folder / pathComponent(fileName);
    FileRead book = readWholeFile(file);
    // A read failure returns before any write, so the file stays as it was.
    if (!book.ok) return outcome(StoreOutcome::ReadFailed, fileName, book.error);
    edit(book.bytes);
    std::string error;
    if (!writeWholeFileAtomically(file, book.bytes, &error))
        return outcome(StoreOutcome::WriteFailed, fileName, error);
    // The file is already written here; a log failure that follows leaves the change saved and is
    // reported as LogWriteFailed.
    if (logEntry.empty()) return {};
    return appendLogEntryLocked(folder, logEntry);
}

StoreResult RecordStore::addKeywords(const Text& plan, const Text& productId,
                                     const Text& editText) {
    return editBook(
        plan, productId, editText, kKeywordFileName,
        [&](Bytes& book) {
            // Each line of the edit box becomes one new record, keyword + separator + 正常, after
            // the existing ones.
            for (const Text& line : splitLines(editText))
                book += kCrLf + line + separator_ + kPlaced;
        },
        kKeywordsAdded + kCrLf + editText);
}

StoreResult RecordStore::deleteKeywords(const Text& plan, const Text& productId,
                                        const Text& editText) {
    // The log entry's time is read again later by appendLogEntryLocked, so the two may differ.
    const Text time = timeText(clock_.now());  // one time for every record of this click
    return editBook(
        plan, productId, editText, kKeywordFileName,
        [&](Bytes& book) {
            std::unordered_set<Text> keywords;
            for (const Text& keyword : splitLines(editText))
                if (!keyword.empty()) keywords.insert(foldAsciiCase(keyword));
            // With no keyword left the book stays as read, yet it is still written back and the
            // deletion is still logged.
            if (!keywords.empty()) book = markDeleted(book, keywords, separator_, time);
        },
        kKeywordsDeleted + kCrLf + editText);
}

StoreResult RecordStore::recordGoodKeywords(const Text& plan, const Text& productId,
                                            const Text& editText) {
    // The trimmed edit text is appended as one piece, so several lines stay several lines; no log
    // entry is made.
    return editBook(plan, productId, editText, kGoodKeywordFileName,
                    [&](Bytes& book) { book += kCrLf + trim(editText); }, {});
}

StoreResult RecordStore::addLogNote(const Text& plan, const Text& productId, const Text& editText) {
    fs::path folder;
    StoreResult r = productFolder(plan, productId, folder);
    if (!r.done()) return r;
    if (editText.empty()) return outcome(StoreOutcome::NothingToDo);
    // appendLogEntry takes the data-folder lock itself.
    r = appendLogEntry(folder, kNoteMark + trim(editText));
    // The note is the whole change: its failure is a plain write failure.
    if (r.outcome == StoreOutcome::LogWriteFailed) r.outcome = StoreOutcome::WriteFailed;
    return r;
}

ViewResult RecordStore::view(const Text& plan, const Text& productId, BookView which) const {
    ViewResult v;
    fs::path folder;
    v.result = productFolder(plan, productId, folder);
    if (!v.result.done()) return v;

    // The two keyword views both read the keyword file.
    const Text& name = which == BookView::Log            ? kLogFileName
                       : which == BookView::GoodKeywords ? kGoodKeywordFileName
                                                         : kKeywordFileName;
    FileRead file = readWholeFile(folder / pathComponent(name));
    if (!file.ok) {
        v.result = outcome(StoreOutcome::ReadFailed, name, file.error);
        return v;
    }
    const Text text = textOfBytes(file.bytes);
    if (which == BookView::Log || which == BookView::GoodKeywords) {
        v.text = text;
        return v;
    }
    const Text& status = which == BookView::PlacedKeywords ? kPlaced : kDeleted;
    // Keeps each line holding the wanted mark anywhere and shows the text before the first
    // separator. Example: "Shoe------正常" in the placed view gives CR LF then "Shoe", so the result
    // begins with CR LF.
    for (const Text& line : splitLines(text))
        if (find(line, status) != kNotFound) v.text += kCrLf + textBefore(line, separator_);
    return v;
}

}  // namespace korvalo
