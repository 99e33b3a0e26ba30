// Only messages reach the pipe from the login program, whatever its libraries print and
// whether or not it was given a standard error: a windowed parent on Windows gives none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "login/login_pipe.h"

namespace korvalo::loginpipe {
namespace {

std::string outputOf(const std::string& command, int* status) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        *status = pclose(pipe);
    }
    return out;
}

TEST(MessageOutput, StrayOutputNeverReachesThePipe) {
    const std::string stderrFile =
        (std::filesystem::temp_directory_path() /
         ("korvalo-stray-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
            .string();
    struct Case {
        const char* name;
        std::string redirection;  // the helper's standard error
    };
    const Case cases[] = {
        {"no standard error at all", "2>&-"},
        {"standard error to a file", "2>'" + stderrFile + "'"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = outputOf(
            std::string("'") + KORVALO_MESSAGE_OUTPUT_HELPER + "' " + c.redirection, &status);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_EQ(out, encode({"loaded", {"1"}})) << c.name;
    }
    // Where there is a standard error, the stray lines went there, none lost.
    std::string forwarded;
    if (FILE* file = std::fopen(stderrFile.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            forwarded.append(buffer, n);
        std::fclose(file);
    }
    std::filesystem::remove(stderrFile);
    EXPECT_EQ(forwarded, "stray from printf\nstray from cout\nstray from the descriptor\n");
}

}  // namespace
}  // namespace korvalo::loginpipe
