// The temporary file an export is written to before it replaces the chosen file: a new file
// beside the target under a random hidden name, created exclusively, so that neither an
// existing file nor a link someone planted at a foreseeable name is ever written through.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvalo::lists {

class ExclusiveTempFile {
  public:
    explicit ExclusiveTempFile(const std::filesystem::path& target);
    // Removes the file unless it replaced the target.
    ~ExclusiveTempFile();
    ExclusiveTempFile(const ExclusiveTempFile&) = delete;
    ExclusiveTempFile& operator=(const ExclusiveTempFile&) = delete;

    bool created() const { return open_; }
    // Why the last step failed: a short Chinese reason (UTF-8).
    const std::string& error() const { return error_; }

    bool write(std::string_view bytes);

    // A name (UTF-8) under which a library that insists on opening the file itself reaches
    // exactly this file, even if the name beside the target were swapped meanwhile.
    std::string reopenName() const;

    // Flushes the file to the disk, closes it and renames it over the target.
    bool replaceTarget();

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool open_ = false;
    std::string error_;
};

}  // namespace korvalo::lists
