/*
 * Writes export data to a sibling named after the target plus ".part" and a counter, then renames
 * it over the target, so the target is replaced only by a complete file. On each failure the
 * sibling is removed and the reason is stored through the optional error pointer.
 */
#include "lists/export_file.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <system_error>

#include "lists/xlsx_export.h"

namespace korvalo::lists {
namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    // Atomic, so concurrent exports of one target within the process get distinct names.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".part" + std::to_string(counter++);
    return temp;
}

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

bool renameOver(const std::filesystem::path& temp, const std::filesystem::path& path,
                std::string* error) {
    std::error_code code;
    std::filesystem::rename(temp, path, code);
    if (!code) return true;
    setError(error, code.message());
    // The rename failed, so the temporary file is still there and is removed; the reason kept is
    // the rename's.
    std::filesystem::remove(temp, code);
    return false;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error) {
    const std::filesystem::path temp = temporaryBeside(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            setError(error, "cannot create the file");
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so checking the stream afterwards catches a failed flush as well as a
        // failed write.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            setError(error, "cannot write the file");
            return false;
        }
    }
    return renameOver(temp, path, error);
}

bool writeListWorkbook(const ListStore& list, const std::filesystem::path& path,
                       std::string* error) {
    const std::filesystem::path temp = temporaryBeside(path);
    // A failed workbook write may leave a partial file at temp, which is removed here.
    if (!writeXlsxWorkbook(list, temp, error)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return false;
    }
    return renameOver(temp, path, error);
}

}  // namespace korvalo::lists
