#include "lists/export_file.h"

#include "lists/exclusive_temp_file.h"

namespace korvalo::lists {
namespace {

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error) {
    ExclusiveTempFile temp(path);
    if (!temp.write(bytes) || !temp.replaceTarget()) {
        setError(error, temp.error());
        return false;
    }
    return true;
}

}  // namespace korvalo::lists
