// The choice of a figure column in the history window: the traffic kind first (站内, 站外, PC,
// 无线 for batch runs), then the figure, instead of one long list of every column. Jobs whose
// columns have no traffic kind show the figures alone.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "history/history_store.h"

class QComboBox;
class QWidget;

namespace korvalo::history {

class ColumnChoice : public QObject {
    Q_OBJECT
  public:
    // The two boxes are made as children of `parent`, named `groupName` and `figureName`.
    ColumnChoice(QWidget* parent, const char* groupName, const char* figureName);

    QComboBox* groups() const { return groups_; }
    QComboBox* figures() const { return figures_; }

    // Fills the boxes for the job's columns, keeping the chosen kind and figure where the job
    // has them.
    void setJob(HistoryJob job);
    // The chosen list column (-1: none) and its whole title ("展现指数（站内）").
    int column() const;
    QString title() const;
    // Chooses a list column of the job; false when it has no such column.
    bool setColumn(int column);

  signals:
    void changed();

  private:
    struct Column {
        int listColumn;
        QString group;   // "" for jobs without traffic kinds
        QString figure;  // the title without its kind
        QString title;
    };
    void fillFigures();

    QComboBox* groups_;
    QComboBox* figures_;
    std::vector<Column> columns_;
    bool filling_ = false;
};

}  // namespace korvalo::history
