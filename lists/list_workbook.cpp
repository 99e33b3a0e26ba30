// The Excel workbook form of an exported list (libxlsxwriter); declared in export_file.h.
#include <xlsxwriter.h>

#include <cmath>

#include "lists/exclusive_temp_file.h"
#include "lists/export_file.h"
#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo::lists {
namespace {

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Short Chinese reasons for the writer's failures.
std::string workbookFailureReason(lxw_error failure) {
    switch (failure) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "无法创建表格文件";
        case LXW_ERROR_CREATING_TMPFILE:
            return "无法创建临时文件";
        default:
            return "写入表格文件出错";
    }
}

// Excel keeps at most this many characters in a cell.
constexpr std::size_t kMaxCellChars = 32767;

std::string cellUtf8(std::string_view gbk) {
    std::string utf8 = gbkToUtf8(gbk);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (++chars > kMaxCellChars) {
            utf8.resize(i);
            break;
        }
    }
    return utf8;
}

// "12", "-3.5", "0.25": texts that read back exactly as the number written in the usual way.
bool isPlainNumber(std::string_view text, double& value) {
    if (text.empty() || text.size() > 24) return false;
    value = numberOfText(text);
    return std::isfinite(value) && numberText(value) == text;
}

}  // namespace

bool writeListWorkbook(const ListStore& list, const std::filesystem::path& path,
                       std::string* error) {
    if (list.rowCount() + 1 > LXW_ROW_MAX || list.columnCount() > LXW_COL_MAX) {
        setError(error, "行数或列数超出了表格的上限");
        return false;
    }
    ExclusiveTempFile temp(path);
    if (!temp.created()) {
        setError(error, temp.error());
        return false;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go out in order; keeps 100,000 rows cheap
    lxw_workbook* workbook = workbook_new_opt(temp.reopenName().c_str(), &options);
    if (workbook == nullptr) {
        setError(error, "无法创建表格文件");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_error failure = sheet == nullptr ? LXW_ERROR_MEMORY_MALLOC_FAILED : LXW_NO_ERROR;
    for (int c = 0; c < list.columnCount() && failure == LXW_NO_ERROR; ++c) {
        const int width = list.columnWidth(c);
        if (width > 0) worksheet_set_column(sheet, c, c, width / 7.0, nullptr);
        failure =
            worksheet_write_string(sheet, 0, c, cellUtf8(list.columnTitle(c)).c_str(), nullptr);
    }
    for (int r = 0; r < list.rowCount() && failure == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < list.columnCount() && failure == LXW_NO_ERROR; ++c) {
            const std::string_view text = list.cell(r, c);
            if (text.empty()) continue;
            double value = 0;
            if (isPlainNumber(text, value))
                failure = worksheet_write_number(sheet, r + 1, c, value, nullptr);
            else
                failure = worksheet_write_string(sheet, r + 1, c, cellUtf8(text).c_str(), nullptr);
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (failure == LXW_NO_ERROR) failure = closed;
    if (failure != LXW_NO_ERROR) {
        setError(error, workbookFailureReason(failure));
        return false;
    }
    if (!temp.replaceTarget()) {
        setError(error, temp.error());
        return false;
    }
    return true;
}

}  // namespace korvalo::lists
