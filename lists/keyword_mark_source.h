// The book the result lists are marked against: the product chosen in the main window, read
// into a KeywordStateIndex, and read again whenever its files change (this program or another
// copy writing the same data folder). One source serves every marked list.
//
//   auto* marks = new KeywordMarkSource(clock, dataRoot, mainWindow);
//   connect(mainWindow, &MainWindow::bookChoiceChanged, marks, &KeywordMarkSource::setBook);
//   attachKeywordMarks(list, 1, marks);   // keyword_marks.h
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "book/keyword_state_index.h"
#include "book/record_store.h"
#include "text/clock.h"

namespace korvalo::lists {

class KeywordMarkSource : public QObject {
    Q_OBJECT

  public:
    // `dataRoot` is the book's folder.
    KeywordMarkSource(const Clock& clock, std::filesystem::path dataRoot,
                      QObject* parent = nullptr);

    QString plan() const { return plan_; }
    QString productId() const { return productId_; }

    // The marks now; an empty index while no usable plan and product id are chosen.
    const KeywordStateIndex& index() const { return *index_; }
    const KeywordState* stateOf(std::string_view keyword) const { return index_->find(keyword); }

    // The checked rows' keywords (CR LF between them) into the chosen product's book, exactly
    // as the main window's "添加关键词" and "记录优质关键词" do; the marks follow at once.
    StoreResult addKeywords(const Text& lines);
    StoreResult recordGoodKeywords(const Text& lines);

  public slots:
    // The main window's plan and product id (combo texts as they stand).
    void setBook(const QString& plan, const QString& productId);
    // Reads the book again if its files changed since the last reading.
    void refreshIfChanged();

  signals:
    void marksChanged();

  private:
    void reload();
    void watch();

    const Clock& clock_;
    const std::filesystem::path dataRoot_;
    QString plan_;
    QString productId_;
    std::optional<std::filesystem::path> folder_;
    BookStamp stamp_;
    std::shared_ptr<const KeywordStateIndex> index_;
    QFileSystemWatcher watcher_;
    QTimer settle_;  // a burst of file events is read once
    QTimer poll_;    // watchers miss some changes (network folders); the stamp catches them
};

}  // namespace korvalo::lists
