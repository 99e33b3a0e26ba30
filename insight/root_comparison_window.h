// The window "词根分析" for two runs of the history: every root of either run with its keyword
// count, 点击指数, 展现指数 and 机会分 before and after, the biggest growth first.
#pragma once

#include <QWidget>
#include <vector>

#include "insight/root_table.h"
#include "lists/result_list_columns.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace korvalo::lists {
class CheckListView;
}

namespace korvalo::insight {

// Two runs of the history by root: which roots grew and which shrank.
class RootComparisonWindow : public QWidget {
    Q_OBJECT
  public:
    // Rows as the runs' lists held them; the captions name the runs (older first).
    RootComparisonWindow(std::vector<std::vector<Text>> olderRows,
                         std::vector<std::vector<Text>> newerRows, lists::ResultListKind kind,
                         const QString& olderCaption, const QString& newerCaption,
                         QWidget* parent = nullptr);

    void compare();
    lists::CheckListView* table() const { return table_; }
    const std::vector<RootChange>& changes() const { return changes_; }

  private:
    void fill();

    std::vector<std::vector<Text>> older_, newer_;
    lists::ResultListKind kind_;
    std::vector<RootChange> changes_;
    QComboBox* traffic_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* caption_ = nullptr;
    lists::CheckListView* table_ = nullptr;
};

}  // namespace korvalo::insight
