/*
 * Drives the Qt result-list widgets: creation with form name and column layout, header-click
 * sorting, the check commands and range check wired by connectResultList, and export through the
 * save dialog. SeamsRecorder swaps the message, failure, clipboard and save-dialog hooks in
 * ui::seams() for one test and restores them when it goes out of scope. This way no real dialog
 * opens and the system clipboard is not touched. regionalList builds a shown Regional list of four
 * provinces whose column 4 and column 6 texts include ties, an empty cell and a non-number, so
 * sorting order is checked on each.
 */
#include "lists/result_list_widgets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include "lists/list_commands.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::lists {
namespace {

// Replaces the message, clipboard and save-dialog seams for one test and records their use.
class SeamsRecorder {
  public:
    // The hooks in use are copied before any of them is replaced, so the destructor puts back
    // exactly what the test found.
    SeamsRecorder() : saved_(ui::seams()) {
        ui::seams().message = [this](QWidget*, const QString& text) { messages.push_back(text); };
        // Failures go to the same recorder as plain messages unless a test sets its own failure
        // hook.
        ui::seams().failure = ui::seams().message;
        ui::seams().setClipboardText = [this](const QString& text) { clipboard = text; };
        ui::seams().saveFile = [this](QWidget*, const ui::SaveDialogRequest& request) {
            requests.push_back(request);
            return answer;
        };
    }
    ~SeamsRecorder() { ui::seams() = saved_; }

    QStringList messages;
    // Starts as "old" so a test can tell an empty copy from no copy at all.
    QString clipboard = QStringLiteral("old");
    std::vector<ui::SaveDialogRequest> requests;
    // Returned by every saveFile call; a default value stands for a cancelled dialog.
    ui::SaveDialogResult answer;

  private:
    ui::Seams saved_;
};

std::unique_ptr<CheckListView> regionalList() {
    std::unique_ptr<CheckListView> list(createResultList(ResultListKind::Regional));
    list->resize(900, 300);
    const char* rows[][3] = {
        {"北京", "1.5%", "3.0"}, {"上海", "", "9"}, {"广东", "3.25%", "-"}, {"天津", "1.5%", "2"}};
    int n = 1;
    for (const auto& row : rows)
        list->appendRow({std::to_string(n++), toText(QString::fromUtf8(row[0])), "10", "20",
                         toText(QString::fromUtf8(row[1])), "1.0%", row[2], "k"});
    list->show();
    // The list must be shown and exposed before clickHeader reads the header section positions.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    return list;
}

// Column 1 of every row in display order, used to see how a sort moved the rows.
QStringList provinces(CheckListView& list) {
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r) out << toQString(list.cellText(r, 1));
    return out;
}

// Clicks 5 pixels into the section at half the header height, so the click lands on that column
// and not on a section edge.
void clickHeader(CheckListView& list, int column) {
    QHeaderView* header = list.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

TEST(ResultListWidgets, CreatedWithFormNameAndColumns) {
    std::unique_ptr<CheckListView> batch(createResultList(ResultListKind::Batch));
    EXPECT_EQ(batch->objectName(), QStringLiteral("超级列表框6"));
    EXPECT_EQ(batch->accessibleDescription(), QStringLiteral("超级列表框6"));
    EXPECT_EQ(batch->columnCount(), 30);
    // The Batch form has 30 columns, and its first column is 50 pixels wide.
    EXPECT_EQ(batch->listColumnWidth(0), 50);
    EXPECT_EQ(toQString(batch->columnTitle(23)), QStringLiteral("展现占比（无线）"));
}

TEST(ResultListWidgets, HeaderClicksSortDownThenUpAndKeepTheSelection) {
    auto list = regionalList();
    RangeCheckState range;
    connectResultList(list.get(), ResultListKind::Regional, range);
    list->setCheckState(0, 1);
    // Row 0 (北京) is checked and row 3 is selected, so the test can see that both follow their rows
    // through each sort.
    list->setSelectedRow(3);  // 天津

    clickHeader(*list, 4);  // 点击率
    EXPECT_EQ(toQString(list->columnTitle(4)), QStringLiteral("点击率↓"));
    // Equal keys come out in reverse: 天津 (inserted after 北京) now stands before it.
    EXPECT_EQ(provinces(*list), (QStringList{"广东", "天津", "北京", "上海"}));
    // 天津 moved from row 3 to row 1 and is still selected; the checked 北京 is now row 2.
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(list->checkState(2), 1);

    clickHeader(*list, 4);
    EXPECT_EQ(toQString(list->columnTitle(4)), QStringLiteral("点击率↑"));
    // Ascending order puts the empty click-rate cell first.
    EXPECT_EQ(provinces(*list).first(), QStringLiteral("上海"));
    EXPECT_EQ(toQString(list->cellText(list->selectedRow(), 1)), QStringLiteral("天津"));

    clickHeader(*list, 6);  // 市场均价 sorts, 点击率 keeps its arrow
    EXPECT_EQ(toQString(list->columnTitle(6)), QStringLiteral("市场均价↓"));
    EXPECT_EQ(toQString(list->columnTitle(4)), QStringLiteral("点击率↑"));
    // Descending by price: 9, 3.0, 2, and the "-" last.
    EXPECT_EQ(provinces(*list), (QStringList{"上海", "北京", "天津", "广东"}));

    const QStringList before = provinces(*list);
    // Clicking columns 1 and 7 neither reorders the rows nor adds an arrow.
    clickHeader(*list, 1);  // 省份 does not sort
    clickHeader(*list, 7);
    EXPECT_EQ(provinces(*list), before);
    EXPECT_EQ(toQString(list->columnTitle(1)), QStringLiteral("省份"));
}

TEST(ResultListWidgets, CommandsCopyAndRangeCheck) {
    SeamsRecorder seams;
    auto list = regionalList();
    RangeCheckState range;
    connectResultList(list.get(), ResultListKind::Regional, range);

    // With no row checked the clipboard is set to empty text and the success message still shows.
    copyCheckedRows(list.get(), nullptr);
    EXPECT_EQ(seams.clipboard, QString());
    EXPECT_EQ(seams.messages, QStringList{QStringLiteral("复制成功")});

    armRangeCheck(list.get(), range, nullptr);
    EXPECT_EQ(seams.messages.last(), QStringLiteral("您选择列表框的选项就可以了"));
    // The user ticks rows 1 and 3 through the list itself: rows 1..3 end up checked.
    list->setCurrentIndex(list->listModel()->index(1, 0));
    // Space toggles the current row through the view, which raises the user check event that
    // drives the range.
    QTest::keyClick(list.get(), Qt::Key_Space);
    list->setCurrentIndex(list->listModel()->index(3, 0));
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_EQ(range.armed.load(), 0);
    copyCheckedRows(list.get(), nullptr);
    // The clipboard holds the same bytes as checkedRowsText on the widget's store: rows 1 to 3,
    // each followed by CRLF.
    EXPECT_EQ(toText(seams.clipboard), checkedRowsText(list->listModel()->store()));
    EXPECT_EQ(toText(seams.clipboard),
              "\xC9\xCF\xBA\xA3\r\n\xB9\xE3\xB6\xAB\r\n\xCC\xEC\xBD\xF2\r\n");

    // Commands change check states without raising the user event (the range stays idle).
    armRangeCheck(list.get(), range, nullptr);
    invertChecks(list.get());
    EXPECT_EQ(list->checkState(0), 1);
    EXPECT_EQ(list->checkState(1), 0);
    // The range was armed again, but no anchor was set, because the commands do not report user
    // changes.
    EXPECT_EQ(range.startRow.load(), -1);
    checkAll(list.get());
    EXPECT_EQ(list->checkState(1), 1);
    uncheckAll(list.get());
    EXPECT_EQ(list->checkState(0), 0);
    // Clearing removes the rows but keeps all 8 columns.
    clearList(list.get());
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->columnCount(), 8);
}

TEST(ResultListWidgets, ExportThroughTheDialog) {
    SeamsRecorder seams;
    QTemporaryDir dir;
    auto list = regionalList();
    list->setListColumnWidth(7, 0);  // hidden columns are exported too

    seams.answer = {};  // cancelled: nothing written, nothing said
    EXPECT_FALSE(exportList(list.get(), nullptr));
    EXPECT_TRUE(seams.messages.isEmpty());
    ASSERT_EQ(seams.requests.size(), 1u);
    // The dialog opens on the desktop folder with a trailing slash, suggests xls, and offers the
    // xls filter first and the xlsx filter second.
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(seams.requests[0].directory, desktop + "/");
    EXPECT_EQ(seams.requests[0].defaultSuffix, QStringLiteral("xls"));
    ASSERT_EQ(seams.requests[0].nameFilters.size(), 2);
    EXPECT_TRUE(seams.requests[0].nameFilters[0].contains("*.xls)"));
    EXPECT_TRUE(seams.requests[0].nameFilters[1].contains("*.xlsx)"));

    // With the xls filter the file is exactly the tab text of the store.
    seams.answer = {dir.filePath(QStringLiteral("地域.xls")), seams.requests[0].nameFilters[0]};
    EXPECT_TRUE(exportList(list.get(), nullptr));
    EXPECT_EQ(seams.messages.last(), QStringLiteral("导出成功"));
    QFile file(dir.filePath(QStringLiteral("地域.xls")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.toStdString(), listToTabText(list->listModel()->store()));
    EXPECT_TRUE(bytes.startsWith("\xB1\xE0\xBA\xC5\t\xCA\xA1\xB7\xDD\t"));  // 编号 省份, no BOM
    EXPECT_TRUE(bytes.endsWith("\t2\tk\t\r\n"));  // last row, hidden column 7 included

    // A name without extension gets xls.
    seams.answer = {dir.filePath(QStringLiteral("plain")), seams.requests[0].nameFilters[0]};
    EXPECT_TRUE(exportList(list.get(), nullptr));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain.xls"))));

    // The workbook type: a name given with the default xls suffix becomes .xlsx.
    seams.answer = {dir.filePath(QStringLiteral("book.xls")), seams.requests[0].nameFilters[1]};
    EXPECT_TRUE(exportList(list.get(), nullptr));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("book.xlsx"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("book.xls"))));

    // Cells over what a workbook cell holds are cut, and the success says how many.
    list->setCellText(0, 7, std::string(40000, 'k'));
    list->setCellText(2, 7, std::string(32768, 'k'));
    seams.answer = {dir.filePath(QStringLiteral("long.xlsx")), seams.requests[0].nameFilters[1]};
    EXPECT_TRUE(exportList(list.get(), nullptr));
    EXPECT_EQ(seams.messages.last(),
              QStringLiteral("导出成功（2个单元格超过表格每格最多32767个字符，超出部分未导出）"));
    // The long cells are set back so the exports that follow are short again.
    list->setCellText(0, 7, "k");
    list->setCellText(2, 7, "k");

    // A file that cannot be written is reported as such, never as success.
    seams.messages.clear();
    // The folder does not exist, so the export returns false and exactly one message is shown.
    seams.answer = {dir.filePath(QStringLiteral("no/such/dir/x.xls")),
                    seams.requests[0].nameFilters[0]};
    EXPECT_FALSE(exportList(list.get(), nullptr));
    ASSERT_EQ(seams.messages.size(), 1);
    EXPECT_TRUE(seams.messages[0].startsWith(QStringLiteral("导出失败")));
}

TEST(ResultListWidgets, ExportHoldsTheListAsItWasWhenAskedAndSaysFailuresAsWarnings) {
    SeamsRecorder seams;
    QStringList failures;
    // A separate failure hook, so plain messages and failures can be told apart.
    ui::seams().failure = [&](QWidget*, const QString& text) { failures << text; };
    QTemporaryDir dir;
    auto list = regionalList();

    // A job adds a row while the dialog is open; the file is what the user asked to export.
    const QString kinds[] = {QStringLiteral("*.xls)"), QStringLiteral("*.xlsx)")};
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        // rows grows by one on each pass, because each pass adds a row while its dialog is open.
        const int rows = list->rowCount();
        // Taken before the dialog opens; this is what the xls file must hold.
        const Text before = listToTabText(list->listModel()->store());
        const Text added = "added while choosing " + toText(kind);
        ui::seams().saveFile = [&](QWidget*, const ui::SaveDialogRequest& request) {
            list->appendRow({"99", added});
            // Picks the offered filter whose text contains this kind. value(0) gives an empty
            // filter if none matches.
            const QString filter = request.nameFilters.filter(kind).value(0);
            return ui::SaveDialogResult{dir.filePath(QStringLiteral("meanwhile.xls")), filter};
        };
        EXPECT_TRUE(exportList(list.get(), nullptr));
        EXPECT_EQ(list->rowCount(), rows + 1);
        if (kind == kinds[0]) {
            QFile file(dir.filePath(QStringLiteral("meanwhile.xls")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll().toStdString(), before);
        } else {
            QProcess unzip;
            // Reads the first sheet's XML out of the workbook; this needs the unzip program on the
            // path.
            unzip.start(QStringLiteral("unzip"),
                        {QStringLiteral("-p"), dir.filePath(QStringLiteral("meanwhile.xlsx")),
                         QStringLiteral("xl/worksheets/sheet1.xml")});
            ASSERT_TRUE(unzip.waitForFinished());
            const QByteArray xml = unzip.readAllStandardOutput();
            // The title row and the rows there were.
            EXPECT_TRUE(xml.contains("<c r=\"A" + QByteArray::number(rows + 1) + "\""));
            EXPECT_FALSE(xml.contains("<c r=\"A" + QByteArray::number(rows + 2) + "\""));
            EXPECT_FALSE(xml.contains(QByteArray::fromStdString(added)));
        }
    }

    // A failure is a warning with a Chinese reason, never the plain message.
    seams.messages.clear();
    // Any filter with a path whose folder does not exist.
    ui::seams().saveFile = [&](QWidget*, const ui::SaveDialogRequest& request) {
        return ui::SaveDialogResult{dir.filePath(QStringLiteral("none/x.xls")),
                                    request.nameFilters[0]};
    };
    EXPECT_FALSE(exportList(list.get(), nullptr));
    // The failure goes only to the failure hook and never to the message hook.
    EXPECT_TRUE(seams.messages.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("导出失败")));
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("\n文件夹不存在")));
}

}  // namespace
}  // namespace korvalo::lists
