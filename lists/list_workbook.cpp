// The Excel workbook form of an exported list; declared in export_file.h.
#include <filesystem>
#include <string>

#include "lists/exclusive_temp_file.h"
#include "lists/export_file.h"
#include "lists/xlsx_export.h"

namespace korvalo::lists {

bool writeListWorkbook(const ListStore& list, const std::filesystem::path& path, std::string* error,
                       std::size_t* cutCells) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    if (std::string over = workbookLimitsReason(list); !over.empty()) return fail(std::move(over));
    // The workbook goes into a temporary file made exclusively beside the target (never
    // through a planted link), reached by a name that cannot be swapped meanwhile.
    ExclusiveTempFile temp(path);
    if (!temp.created()) return fail(temp.error());
    const std::string name = temp.reopenName();
    const std::filesystem::path reopened(std::u8string(name.begin(), name.end()));
    if (!writeXlsxWorkbook(list, reopened, error, cutCells))
        return false;  // the temporary file goes
    if (!temp.replaceTarget()) return fail(temp.error());
    return true;
}

}  // namespace korvalo::lists
