// The window "词根分析": the keywords of a result list cut into root words, one row per root
// with its summed figures and opportunity score; choosing roots shows their keywords and
// checks them in the source list, so the list's own commands copy or export them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "insight/root_table.h"
#include "lists/result_list_columns.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace korvalo::lists {
class CheckListView;
}

namespace korvalo::insight {

class RootAnalysisWindow : public QWidget {
    Q_OBJECT
  public:
    // `source` is a related or batch list; the window reads its rows now and on "重新分析".
    RootAnalysisWindow(lists::CheckListView* source, lists::ResultListKind kind,
                       QWidget* parent = nullptr);
    ~RootAnalysisWindow() override;

    // Reads the source list again and cuts its keywords (off the window thread);
    // analysisShown() follows when the table is filled.
    void analyse();
    // The roots chosen: the checked ones, else the selected one (folded GBK).
    std::vector<Text> chosenRoots();
    // Checks exactly the source list's keywords that hold a chosen root; returns how many.
    int checkKeywordsInSource();
    // Adds a word to the seller's "词根词典.txt" and analyses again.
    void addDictionaryWord(const QString& word);

    lists::CheckListView* rootTable() const { return roots_; }
    lists::CheckListView* keywordTable() const { return keywords_; }
    const RootAnalysis& analysis() const { return analysis_; }
    const std::vector<KeywordFigures>& analysedKeywords() const { return keywordRows_; }

  signals:
    void analysisShown();

  private:
    void showAnalysis();
    void fillRootTable();
    void fillKeywordTable();
    void sortBy(int column);
    void say(const QString& text);

    QPointer<lists::CheckListView> source_;
    lists::ResultListKind kind_;
    std::vector<KeywordFigures> keywordRows_;
    RootAnalysis analysis_;
    std::vector<std::size_t> shown_;  // indexes of analysis_.roots in the table's order
    int sortColumn_ = 9;              // 机会分
    bool sortDescending_ = true;
    QString afterAnalysis_;  // said with the counts once the running analysis is shown
    std::thread worker_;
    bool analysing_ = false;
    bool analyseAgain_ = false;
    std::shared_ptr<bool> alive_;

    QComboBox* scope_ = nullptr;
    QComboBox* traffic_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QSpinBox* minKeywords_ = nullptr;
    QLineEdit* dictionaryWord_ = nullptr;
    QLabel* status_ = nullptr;
    lists::CheckListView* roots_ = nullptr;
    lists::CheckListView* keywords_ = nullptr;
};

// Adds "词根分析" (after a separator) to a result list's context menu; it opens the window on
// that list. For related and batch lists.
void addRootAnalysisItem(QMenu* menu, lists::CheckListView* list, lists::ResultListKind kind,
                         QWidget* owner);

}  // namespace korvalo::insight
