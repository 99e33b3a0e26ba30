// Reads back on Linux the sample workbook that the Windows run wrote under Wine: it must be
// the very bytes this build's writer makes of the same list at the same time, unzip must find
// the package whole, and the sheet must hold what the Linux test expects.
//
//   workbook_read_back <workbook written under Wine>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "book/store_fixture.h"
#include "lists/workbook_sample.h"
#include "lists/xlsx_export.h"

namespace {

namespace fs = std::filesystem;
using namespace korvalo;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string commandOutput(const std::string& command, int* status) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        *status = pclose(pipe);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <workbook written under Wine>\n", argv[0]);
        return 2;
    }
    const fs::path written = argv[1];
    const std::string windowsBytes = testing::readBytes(written);
    check(!windowsBytes.empty(), "the Windows run wrote " + written.string());
    if (windowsBytes.empty()) return 1;

    const fs::path own =
        fs::temp_directory_path() / ("korvalo-read-back-" + std::to_string(::getpid()) + ".xlsx");
    std::string error;
    const bool ownWritten = lists::writeXlsxWorkbook(lists::testing::workbookSample(), own,
                                                     testing::FixedClock(), &error);
    const std::string linuxBytes = testing::readBytes(own);
    fs::remove(own);
    check(ownWritten, "the Linux writer wrote the same list " + error);
    check(windowsBytes == linuxBytes, "byte for byte the workbook the Linux writer makes (" +
                                          std::to_string(windowsBytes.size()) + " and " +
                                          std::to_string(linuxBytes.size()) + " bytes)");

    int status = -1;
    commandOutput("unzip -tq " + quoted(written), &status);
    check(status == 0, "unzip finds every member whole");
    const std::string xml =
        commandOutput("unzip -p " + quoted(written) + " xl/worksheets/sheet1.xml", &status);
    check(status == 0 && !xml.empty(), "unzip reads the sheet");
    for (const lists::testing::SheetFragment& f : lists::testing::kWorkbookSampleSheet)
        check(
            (xml.find(f.xml) != std::string::npos) == f.present,
            std::string(f.present ? "the sheet holds " : "the sheet lacks ") + std::string(f.xml));
    return failures == 0 ? 0 : 1;
}
