/*
 * Turns the checked rows of a list into a keyword list and hands it to a KeywordMarkSource.
 * checkedKeywords reads and de-duplicates the keywords. runBookCommand joins them into lines,
 * calls the chosen store method and shows the outcome, and addBookCommands wires both commands
 * into a context menu.
 */
#include "lists/book_commands.h"

#include <QMenu>
#include <string>
#include <unordered_set>

#include "book/keyword_state_index.h"
#include "book/store_messages.h"
#include "lists/check_list_view.h"
#include "lists/keyword_mark_source.h"
#include "ui/ui_seams.h"

namespace korvalo::lists {

std::vector<Text> checkedKeywords(const ListStore& list, int keywordColumn,
                                  std::string_view joiner) {
    std::vector<Text> keywords;
    std::unordered_set<Text> seen;
    const auto take = [&](std::string_view keyword) {
        if (keyword.empty()) return;
        // The folded form decides duplicates, but the first spelling seen is the one kept.
        if (seen.insert(foldKeyword(keyword)).second) keywords.emplace_back(keyword);
    };
    for (int r = 0; r < list.rowCount(); ++r) {
        // Only check state 1 counts as checked.
        if (list.checkState(r) != 1) continue;
        const std::string_view cell = list.cell(r, keywordColumn);
        if (joiner.empty()) {
            take(cell);
            continue;
        }
        for (const Text& part : split(cell, joiner)) take(part);
    }
    return keywords;
}

void runBookCommand(BookCommand command, CheckListView* list, int keywordColumn,
                    std::string_view joiner, KeywordMarkSource* marks, QWidget* messageParent) {
    // Without a mark source, the command does nothing and shows no message.
    if (!marks) return;
    std::vector<Text> keywords;
    list->readRows(
        [&](const ListStore& store) { keywords = checkedKeywords(store, keywordColumn, joiner); });
    Text lines;
    for (const Text& keyword : keywords) {
        // One keyword per line, separated by CR LF.
        if (!lines.empty()) lines += "\r\n";
        lines += keyword;
    }
    const StoreResult r = command == BookCommand::AddKeywords ? marks->addKeywords(lines)
                                                              : marks->recordGoodKeywords(lines);
    QString message;
    if (r.done())
        message = QStringLiteral("关键词添加成功");
    else if (r.outcome == StoreOutcome::NothingToDo)
        message = QStringLiteral("请先勾选需要加入的关键词");
    else
        message = ui::storeProblemMessage(r);
    // An empty message is not shown.
    if (!message.isEmpty()) ui::seams().message(messageParent, message);
}

void addBookCommands(QMenu* menu, CheckListView* list, int keywordColumn, KeywordMarkSource* marks,
                     QWidget* messageParent, std::string_view joiner) {
    menu->addSeparator();
    // The lambdas outlive this call, so the joiner is copied into an owned string rather than kept
    // as a view.
    const std::string joinerCopy(joiner);
    const struct {
        QString text;
        BookCommand command;
    } items[] = {{QStringLiteral("加入关键词记录"), BookCommand::AddKeywords},
                 {QStringLiteral("记为优质关键词"), BookCommand::RecordGoodKeywords}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(item.text);
        action->setObjectName(item.text);
        const BookCommand command = item.command;
        // With list as the context object, the connection is dropped when the list is destroyed.
        QObject::connect(action, &QAction::triggered, list, [=] {
            runBookCommand(command, list, keywordColumn, joinerCopy, marks, messageParent);
        });
    }
}

}  // namespace korvalo::lists
