/*
 * Shows two stored runs of a result list side by side, root by root. The constructor keeps both
 * runs' rows, builds the traffic choice, filter, export button, caption and ten-column table, then
 * calls compare() once. compare() gets a segmenter, turns both row sets into keyword figures for
 * the chosen traffic and passes them to compareRoots. fill() rebuilds the table from the stored
 * changes through the filter. Changing the traffic reruns compare(); typing in the filter reruns
 * only fill().
 */
#include "insight/root_comparison_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "insight/insight_widgets.h"
#include "insight/root_words.h"
#include "lists/check_list_view.h"
#include "lists/result_list_widgets.h"
#include "text/numbers.h"
#include "ui/ui_seams.h"

namespace korvalo::insight {

using lists::ResultListKind;

RootComparisonWindow::RootComparisonWindow(std::vector<std::vector<Text>> olderRows,
                                           std::vector<std::vector<Text>> newerRows,
                                           ResultListKind kind, const QString& olderCaption,
                                           const QString& newerCaption, QWidget* parent)
    : QWidget(parent, Qt::Window),
      older_(std::move(olderRows)),
      newer_(std::move(newerRows)),
      kind_(kind) {
    setObjectName(QStringLiteral("词根对比"));
    setWindowTitle(QStringLiteral("词根分析 - 两次查询按词根对比"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    auto* runs =
        new QLabel(QStringLiteral("较早：%1    较新：%2").arg(olderCaption, newerCaption), this);
    runs->setTextFormat(Qt::PlainText);
    layout->addWidget(runs);
    auto* bar = new QHBoxLayout;
    // columnsOf ignores the traffic for a related list, so only on a batch list does this choice
    // change which figures are compared.
    traffic_ = addTrafficChoice(bar, this, kind_ == ResultListKind::Batch);
    bar->addWidget(new QLabel(QStringLiteral("筛选词根："), this));
    filter_ = named(new QLineEdit(this), "rootFilter", QStringLiteral("筛选词根"));
    filter_->setClearButtonEnabled(true);
    bar->addWidget(filter_, 1);
    auto* exportTable = button(this, "exportRootsButton", QStringLiteral("导出词根表"));
    bar->addWidget(exportTable);
    layout->addLayout(bar);
    caption_ = named(new QLabel(this), "compareRootsCaption");
    caption_->setTextFormat(Qt::PlainText);
    layout->addWidget(caption_);
    table_ = insight::table(this, "rootChangeTable", QStringLiteral("词根对比"),
                            {{QStringLiteral("词根"), 140},
                             {QStringLiteral("旧关键词数"), 80},
                             {QStringLiteral("新关键词数"), 80},
                             {QStringLiteral("旧点击指数"), 100},
                             {QStringLiteral("新点击指数"), 100},
                             {QStringLiteral("点击指数变化"), 100},
                             {QStringLiteral("旧展现指数"), 100},
                             {QStringLiteral("新展现指数"), 100},
                             {QStringLiteral("旧机会分"), 70},
                             {QStringLiteral("新机会分"), 70}});
    tableMenu(table_, this);
    layout->addWidget(table_, 1);
    connect(traffic_, &QComboBox::activated, this, &RootComparisonWindow::compare);
    connect(filter_, &QLineEdit::textChanged, this, &RootComparisonWindow::fill);
    connect(exportTable, &QPushButton::clicked, this, [this] { lists::exportList(table_, this); });
    // The first comparison runs in the constructor, so the table is already full when the window
    // opens.
    compare();
}

void RootComparisonWindow::compare() {
    SegmenterLoad load = currentSegmenter();
    // Without a general dictionary nothing can be cut. The problem replaces the caption and is
    // reported, and the earlier changes_ and table stay as they were.
    if (!load.segmenter) {
        caption_->setText(QString::fromStdString(load.problem));
        ui::seams().failure(this, QString::fromStdString(load.problem));
        return;
    }
    // currentIndex() is -1 when the combo box has no current item; that case falls back to 0,
    // which is TrafficKind::InSite.
    const auto traffic = static_cast<TrafficKind>(std::max(0, traffic_->currentIndex()));
    changes_ = compareRoots(keywordFigures(older_, kind_, traffic),
                            keywordFigures(newer_, kind_, traffic), *load.segmenter);
    fill();
}

void RootComparisonWindow::fill() {
    // The filter goes through the same gbk and foldKeyword steps as the roots, so both are
    // compared in the same form. An empty filter keeps every root.
    const Text needle = foldKeyword(gbk(filter_->text().trimmed()));
    std::vector<std::vector<Text>> rows;
    int grew = 0, shrank = 0;
    for (const RootChange& c : changes_) {
        if (!needle.empty() && korvalo::find(c.root, needle, 1) == kNotFound) continue;
        // For example, 120.5 before and 80 after gives -40.5. A root with no change counts as
        // neither grown nor shrunk, so the caption's two counts can sum to less than the total.
        const double change = c.newerClicks - c.olderClicks;
        grew += change > 0;
        shrank += change < 0;
        rows.push_back({c.root, countText(c.olderCount), countText(c.newerCount),
                        figure(c.olderClicks, 2), figure(c.newerClicks, 2), figure(change, 2),
                        figure(c.olderImpressions, 0), figure(c.newerImpressions, 0),
                        figure(c.olderScore, 1), figure(c.newerScore, 1)});
    }
    // The table is emptied and refilled whole, and the rows keep the order in which compareRoots
    // sorted changes_.
    table_->deleteAllRows();
    table_->appendRows(rows);
    caption_->setText(
        QStringLiteral("共 %1 个词根：点击指数增长的 %2 个（在上），减少的 %3 个（在下）")
            .arg(rows.size())
            .arg(grew)
            .arg(shrank));
}

}  // namespace korvalo::insight
