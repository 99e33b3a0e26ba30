// From results to the book: the context-menu commands "加入关键词记录" and "记为优质关键词"
// add the keywords of the checked rows to the product chosen in the main window, exactly as
// the main window's "添加关键词" and "记录优质关键词" do (same records, same log entry, same
// messages); the marks follow at once.
#pragma once

#include <string_view>
#include <vector>

#include "lists/list_store.h"

class QMenu;
class QWidget;

namespace korvalo::lists {

class CheckListView;
class KeywordMarkSource;

// The keywords of the checked rows, top to bottom: column `keywordColumn`, cut at `joiner`
// when one is given (merged rows hold several keywords), empty ones left out, each keyword
// once (compared as the book compares).
std::vector<Text> checkedKeywords(const ListStore& list, int keywordColumn,
                                  std::string_view joiner = {});

enum class BookCommand { AddKeywords, RecordGoodKeywords };

// Runs one command on the checked rows of `list` and says how it went.
void runBookCommand(BookCommand command, CheckListView* list, int keywordColumn,
                    std::string_view joiner, KeywordMarkSource* marks, QWidget* messageParent);

// Appends both commands to `menu`.
void addBookCommands(QMenu* menu, CheckListView* list, int keywordColumn, KeywordMarkSource* marks,
                     QWidget* messageParent, std::string_view joiner = {});

}  // namespace korvalo::lists
