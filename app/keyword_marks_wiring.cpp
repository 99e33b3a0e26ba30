#include "app/keyword_marks_wiring.h"

#include <QCheckBox>
#include <QMenu>
#include <mutex>

#include "advanced/advanced_window.h"
#include "app/main_window.h"
#include "lists/book_commands.h"
#include "lists/check_list_view.h"
#include "lists/hide_deleted_switch.h"
#include "lists/keyword_mark_source.h"
#include "lists/keyword_marks.h"
#include "queries/run_control.h"
#include "ui/form_layout.h"

namespace korvalo {
namespace {

// True while another thread holds the lock (a job that still writes its rows runs).
bool held(std::mutex& lock) {
    if (!lock.try_lock()) return true;
    lock.unlock();
    return false;
}

struct MarkedList {
    lists::CheckListView* list;
    QMenu* menu;
    int keywordColumn;
    const char* joiner;  // merged regional rows join their keywords with "---"
    QRect switchPlace;   // designed place on the page
    std::mutex* busyLock;
};

}  // namespace

lists::KeywordMarkSource* keywordMarksOf(ui::MainWindow& mainWindow, const Clock& clock) {
    if (auto* marks =
            mainWindow.findChild<lists::KeywordMarkSource*>(QString(), Qt::FindDirectChildrenOnly))
        return marks;
    auto* marks = new lists::KeywordMarkSource(clock, mainWindow.dataRoot(), &mainWindow);
    QObject::connect(&mainWindow, &ui::MainWindow::bookChoiceChanged, marks,
                     &lists::KeywordMarkSource::setBook);
    marks->setBook(mainWindow.chosenPlan(), mainWindow.chosenProductId());
    return marks;
}

void wireKeywordMarks(AdvancedWindow& window, lists::KeywordMarkSource* marks) {
    QueryRunControl& s = queryRunControl();
    const MarkedList marked[] = {
        {window.regionalList(), window.regionalMenu(), 7, "---", QRect(690, 110, 210, 24),
         &s.regionalRunLock},
        {window.batchList(), window.batchMenu(), 1, "", QRect(720, 110, 210, 24), &s.batchRunLock},
        // The related job appends whole rows; the filter and the de-duplication remove rows
        // they read earlier, so hiding waits for them.
        {window.relatedList(), window.relatedMenu(), 1, "", QRect(555, 110, 210, 24),
         &s.filterLock},
    };
    for (const MarkedList& m : marked) {
        lists::attachKeywordMarks(m.list, m.keywordColumn, marks);
        // The page, also where the list sits in a pane beside a picture.
        QWidget* holder = m.list->parentWidget();
        while (holder && !dynamic_cast<ui::TabPage*>(holder)) holder = holder->parentWidget();
        if (!holder) holder = m.list->parentWidget();
        auto* page = dynamic_cast<ui::TabPage*>(holder);
        auto* toggle = new QCheckBox(QStringLiteral("隐藏已删除关键词"), holder);
        toggle->setObjectName(QStringLiteral("hideDeletedKeywords"));
        toggle->setToolTip(QStringLiteral("隐藏本宝贝已删除的关键词（不会从列表中删除）"));
        if (page)
            page->design(toggle, m.switchPlace);
        else
            toggle->setGeometry(m.switchPlace);
        toggle->show();  // the page may already be on screen when the lists are wired
        std::mutex* busy = m.busyLock;
        lists::attachHideDeletedSwitch(m.list, toggle, m.keywordColumn, marks,
                                       [busy] { return held(*busy); });
        lists::addBookCommands(m.menu, m.list, m.keywordColumn, marks, &window, m.joiner);
    }
}

}  // namespace korvalo
