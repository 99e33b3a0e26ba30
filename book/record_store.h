// The local book: plans and product ids as folders under the data root, and in each product
// folder the keyword records, the good keywords and the operation log. Nothing is kept in
// memory; every call reads whole files and writes them back whole (atomically), and every
// change holds the data-folder lock from its first read to its last write, so copies of the
// program sharing the folder never lose each other's changes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "book/data_folder_lock.h"
#include "book/store_names.h"
#include "text/clock.h"
#include "text/text.h"

namespace korvalo {

enum class StoreOutcome {
    Done,
    NothingToDo,         // empty input: the operation stops without a word
    NeedPlanAndProduct,  // a keyword operation or view without plan or product id
    BadName,             // see StoreResult::nameProblem / badName
    MissingPlan,         // a product id was to be created under a plan that has no folder
    CreateFailed,
    DeleteFailed,
    ReadFailed,      // an existing file could not be read; nothing was changed
    WriteFailed,     // the record file could not be written; the old one is untouched
    LogWriteFailed,  // the main change is saved but its operation log entry is not
    Busy,            // another writer kept the data folder locked; nothing was changed
    LockFailed,      // the data folder's lock file could not serve (file is its name, error
                     // says what is wrong with it); nothing was changed
};

enum class NameKind { Plan, Product };

struct StoreResult {
    StoreOutcome outcome = StoreOutcome::Done;
    NameKind badName = NameKind::Plan;
    NameProblem nameProblem = NameProblem::None;
    std::string error;  // the system's reason (UTF-8) for the failures
    Text file;          // the file or folder name concerned (GBK), for the failures

    bool done() const { return outcome == StoreOutcome::Done; }
};

enum class BookView { Log = 0, PlacedKeywords = 1, DeletedKeywords = 2, GoodKeywords = 3 };

struct ViewResult {
    StoreResult result;
    Text text;  // what the edit box shows
};

// File names inside a product folder (GBK, as in the books of earlier versions).
extern const Text kLogFileName;          // 操作日志.txt
extern const Text kKeywordFileName;      // 关键词.txt
extern const Text kGoodKeywordFileName;  // 优质关键词.txt

// A GBK name as a path component of the file system (UTF-8 here, UTF-16 on Windows).
std::filesystem::path pathComponent(const Text& gbkName);

// The folders directly inside `folder` whose names do not begin with "." (GBK, sorted);
// a missing folder has none. Names that GBK cannot hold are left out (they could not be
// addressed again).
std::vector<Text> listSubdirectories(const std::filesystem::path& folder);

// What stands between a keyword and its state ("正常", "删除") in the book's keyword files.
inline const Text kBookFieldSeparator = "------";

class RecordStore {
  public:
    // Plan and product texts are the combo box texts as they stand; the store trims them.
    // `lockWait` is how long a change waits for another writer before it says Busy.
    // `fieldSeparator` stands between a keyword and its state in the keyword files.
    RecordStore(std::filesystem::path dataRoot, const Clock& clock,
                std::chrono::milliseconds lockWait = DataFolderLock::kDefaultWait,
                Text fieldSeparator = kBookFieldSeparator);

    const std::filesystem::path& dataRoot() const { return root_; }

    std::vector<Text> plans() const;
    std::vector<Text> productIds(const Text& plan) const;

    // Names are checked first (BadName) so a window can refuse before asking a question.
    StoreResult checkPlan(const Text& plan) const;
    StoreResult checkPlanAndProduct(const Text& plan, const Text& productId) const;

    StoreResult createPlan(const Text& plan);
    StoreResult deletePlan(const Text& plan);
    StoreResult createProductId(const Text& plan, const Text& productId);
    StoreResult deleteProductId(const Text& plan, const Text& productId);

    // `editText` is the edit box text with CR LF line ends.
    StoreResult addKeywords(const Text& plan, const Text& productId, const Text& editText);
    StoreResult deleteKeywords(const Text& plan, const Text& productId, const Text& editText);
    StoreResult recordGoodKeywords(const Text& plan, const Text& productId, const Text& editText);
    StoreResult addLogNote(const Text& plan, const Text& productId, const Text& editText);
    ViewResult view(const Text& plan, const Text& productId, BookView which) const;

    // Appends CR LF, the time text, 10 spaces and `entry` to folder's operation log.
    StoreResult appendLogEntry(const std::filesystem::path& folder, const Text& entry);

  private:
    // Done when `lock` is held; else Busy, LockFailed when the lock file is at fault, or
    // `failure` for `name` with the system's reason (the data folder is missing).
    static StoreResult lockProblem(const DataFolderLock& lock, StoreOutcome failure,
                                   const Text& name);
    StoreResult appendLogEntryLocked(const std::filesystem::path& folder, const Text& entry);
    StoreResult createIn(const std::filesystem::path& parent, const Text& name);
    StoreResult deleteIn(const std::filesystem::path& parent, const Text& name);
    StoreResult productFolder(const Text& plan, const Text& productId,
                              std::filesystem::path& folder) const;

    // Reads one record file of the product (an edit-box operation, so nothing to do for an
    // empty edit text), changes it with `edit`, writes it back whole and then logs `logEntry`
    // unless it is empty.
    StoreResult editBook(const Text& plan, const Text& productId, const Text& editText,
                         const Text& fileName, const std::function<void(Bytes&)>& edit,
                         const Text& logEntry);

    std::filesystem::path root_;
    const Clock& clock_;
    std::chrono::milliseconds lockWait_;
    Text separator_;
};

}  // namespace korvalo
