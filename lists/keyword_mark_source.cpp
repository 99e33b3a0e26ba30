/*
 * Keeps the keyword state index of the current book folder and emits `marksChanged` whenever it is
 * reloaded. `setBook` chooses the folder, and `reload` rereads the index, records `bookStamp` and
 * rewatches the paths. Watcher events go through the `settle_` timer, and `poll_` fires
 * periodically; both call `refreshIfChanged`, which reloads only when the stamp differs.
 * `addKeywords` and `recordGoodKeywords` write through a `RecordStore` and then reload.
 */
#include "lists/keyword_mark_source.h"

#include "ui/qt_text.h"

namespace korvalo::lists {
namespace {

// Bursts of watcher events restart this timer, so one check follows them.
constexpr int kSettleMs = 100;
// Polling also catches files that did not exist when `watch` ran, since only existing paths are
// watched.
constexpr int kPollMs = 2000;

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

KeywordMarkSource::KeywordMarkSource(const Clock& clock, std::filesystem::path dataRoot,
                                     QObject* parent)
    : QObject(parent),
      clock_(clock),
      dataRoot_(std::move(dataRoot)),
      index_(std::make_shared<KeywordStateIndex>()) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &KeywordMarkSource::refreshIfChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &KeywordMarkSource::refreshIfChanged);
}

void KeywordMarkSource::setBook(const QString& plan, const QString& productId) {
    // Same book: nothing is reloaded and no signal is sent.
    if (plan == plan_ && productId == productId_) return;
    plan_ = plan;
    productId_ = productId;
    folder_ = productBookFolder(dataRoot_, toText(plan), toText(productId));
    reload();
}

void KeywordMarkSource::refreshIfChanged() {
    if (!folder_) return;
    if (bookStamp(*folder_) != stamp_) reload();
}

void KeywordMarkSource::reload() {
    if (folder_) {
        stamp_ = bookStamp(*folder_);
        // The index is replaced by a new object rather than changed in place.
        index_ = std::make_shared<KeywordStateIndex>(
            loadKeywordStateIndex(*folder_, kBookFieldSeparator));
        poll_.start();
    } else {
        // No folder: empty index, no polling, and no watched paths.
        stamp_ = {};
        index_ = std::make_shared<KeywordStateIndex>();
        poll_.stop();
    }
    watch();
    emit marksChanged();
}

void KeywordMarkSource::watch() {
    // Old watches are removed first, so a book switch leaves none on the previous folder.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    if (!folder_) return;
    // The folder sees the record files replaced by rename (every rewrite is atomic); the
    // files see appends in place by older copies of the program.
    QStringList paths;
    if (std::filesystem::is_directory(*folder_)) paths << pathText(*folder_);
    for (const Text* name : {&kKeywordFileName, &kGoodKeywordFileName, &kLogFileName}) {
        const std::filesystem::path file = *folder_ / pathComponent(*name);
        if (std::filesystem::exists(file)) paths << pathText(file);
    }
    if (!paths.isEmpty()) watcher_.addPaths(paths);
}

StoreResult KeywordMarkSource::addKeywords(const Text& lines) {
    RecordStore store(dataRoot_, clock_);
    // Reloads after the write whatever its result, then hands the result back.
    const StoreResult r = store.addKeywords(toText(plan_), toText(productId_), lines);
    reload();
    return r;
}

StoreResult KeywordMarkSource::recordGoodKeywords(const Text& lines) {
    RecordStore store(dataRoot_, clock_);
    const StoreResult r = store.recordGoodKeywords(toText(plan_), toText(productId_), lines);
    reload();
    return r;
}

}  // namespace korvalo::lists
