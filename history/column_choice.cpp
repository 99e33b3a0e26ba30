/*
 * Splits a job's figure columns over two combo boxes: traffic kinds and the figures of the chosen
 * kind. setJob reads the list's column titles and splits each "figure（kind）" title into a Column.
 * It fills the kind box, then fillFigures fills the figure box with the chosen kind's figures,
 * each carrying its list column as item data. While code refills the boxes, filling_ silences
 * their index signals, so each user change or call of setJob or setColumn emits changed() once.
 * column() and title() read the choice back from the figure box's current data.
 */
#include "history/column_choice.h"

#include <QComboBox>
#include <algorithm>

#include "history/history_rows.h"
#include "lists/result_list_columns.h"
#include "ui/qt_text.h"

namespace korvalo::history {
namespace {

// Only a value outside the enum gets past the switch; it falls back to the batch list.
lists::ResultListKind listKindOf(HistoryJob job) {
    switch (job) {
        case HistoryJob::Regional:
            return lists::ResultListKind::Regional;
        case HistoryJob::Batch:
            return lists::ResultListKind::Batch;
        case HistoryJob::Related:
            return lists::ResultListKind::Related;
    }
    return lists::ResultListKind::Batch;
}

}  // namespace

ColumnChoice::ColumnChoice(QWidget* parent, const char* groupName, const char* figureName)
    : QObject(parent), groups_(new QComboBox(parent)), figures_(new QComboBox(parent)) {
    groups_->setObjectName(QString::fromUtf8(groupName));
    groups_->setAccessibleName(QStringLiteral("流量类型"));
    figures_->setObjectName(QString::fromUtf8(figureName));
    figures_->setAccessibleName(QStringLiteral("数据列"));
    // A new kind refills the figures, keeping the same figure name when the new kind has it, and
    // then announces the change once.
    connect(groups_, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        fillFigures();
        emit changed();
    });
    connect(figures_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) emit changed();
    });
}

void ColumnChoice::setJob(HistoryJob job) {
    // Read before the boxes are cleared, so the same kind and figure can be chosen again when the
    // new job has them.
    const QString group = groups_->currentText(), figure = figures_->currentText();
    const std::vector<lists::ColumnSpec> specs = lists::resultListColumns(listKindOf(job));
    columns_.clear();
    // Bounded both by the job's last figure column and by the columns the list really has.
    for (int c = kFirstFigureColumn; c <= lastFigureColumn(job) && c < int(specs.size()); ++c) {
        const QString title = toQString(specs[c].title);
        // "展现指数（站内）": the figure, then its traffic kind in brackets.
        const qsizetype open = title.indexOf(QStringLiteral("（"));
        // Example "展现指数（站内）": size 8, open 4, so the kind is mid(5, 2) = "站内" and the figure is
        // left(4) = "展现指数". open > 0 requires a figure before the bracket.
        if (open > 0 && title.endsWith(QStringLiteral("）")))
            columns_.push_back(
                {c, title.mid(open + 1, title.size() - open - 2), title.left(open), title});
        else
            columns_.push_back({c, QString(), title, title});
    }
    filling_ = true;
    groups_->clear();
    for (const Column& c : columns_)
        if (!c.group.isEmpty() && groups_->findText(c.group) < 0) groups_->addItem(c.group);
    groups_->setVisible(groups_->count() > 0);
    // findText gives -1 when the old kind is missing; std::max turns that into the first kind.
    groups_->setCurrentIndex(std::max(0, groups_->findText(group)));
    fillFigures();
    figures_->setCurrentIndex(std::max(0, figures_->findText(figure)));
    filling_ = false;
    emit changed();
}

void ColumnChoice::fillFigures() {
    // Saves and restores the flag, so a call from inside setJob or setColumn leaves their silence
    // in place.
    const bool was = filling_;
    filling_ = true;
    const QString figure = figures_->currentText();
    const QString group = groups_->currentText();
    figures_->clear();
    for (const Column& c : columns_)
        if (c.group == group) figures_->addItem(c.figure, c.listColumn);
    figures_->setCurrentIndex(std::max(0, figures_->findText(figure)));
    filling_ = was;
}

int ColumnChoice::column() const {
    // -1 when the figure box is empty.
    return figures_->currentIndex() < 0 ? -1 : figures_->currentData().toInt();
}

QString ColumnChoice::title() const {
    for (const Column& c : columns_)
        if (c.listColumn == column()) return c.title;
    return {};
}

bool ColumnChoice::setColumn(int column) {
    for (const Column& c : columns_) {
        if (c.listColumn != column) continue;
        filling_ = true;
        // The kind is chosen before fillFigures so that kind's figures are listed; findData then
        // picks by list column, because the same figure name appears under several kinds.
        if (!c.group.isEmpty()) groups_->setCurrentIndex(groups_->findText(c.group));
        fillFigures();
        figures_->setCurrentIndex(figures_->findData(column));
        filling_ = false;
        emit changed();
        return true;
    }
    return false;
}

}  // namespace korvalo::history
