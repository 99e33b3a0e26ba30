// A run survives its program: started in a process of its own, killed in the middle, and
// continued by the next start of the program from what the data folder kept. Every keyword is
// asked exactly once in all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator.h"

namespace korvalo {
namespace {

constexpr const char* kAreaPath = "/report/getAreaPerspective.htm";

class ChildProgram {
  public:
    ChildProgram(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& output) {
        // Everything the child needs is made before the fork: this process has threads.
        std::string program = KORVALO_RUN_CHILD;
        std::vector<std::string> args_ = args;
        std::vector<char*> argv{program.data()};
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string item = *e;
            if (!env.contains(item.substr(0, item.find('=')))) environment.push_back(item);
        }
        for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_ = fork();
        if (pid_ == 0) {
            if (out >= 0) dup2(out, STDOUT_FILENO);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (out >= 0) ::close(out);
    }
    ~ChildProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void killHard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    // The exit code, or -1 when it did not end within `seconds`.
    int waitExit(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunRestart, KilledRunIsContinuedAndEveryKeywordAskedOnce) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    sim.state().addSessionCookie("cookie2", "c0ffee");
    sim.state().addToken("tkc0ffee");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvalo-restart-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "shuju");
    const std::map<std::string, std::string> env = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"KORVALO_PLATFORM_URL", sim.baseUrl()},
        {"KORVALO_DATA_DIR", (folder / "shuju").string()},
    };
    const auto asked = [&] { return sim.state().requestCount(kAreaPath); };

    {
        ChildProgram first({"start", "k1", "k2", "k3", "k4", "k5"}, env, folder / "first.out");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (asked() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(asked(), 2u);
        // Within the delay after k2 (3 s +-30%): k2 is done, k3 not yet asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        first.killHard();
    }
    EXPECT_EQ(asked(), 2u);

    ChildProgram second({"continue"}, env, folder / "second.out");
    ASSERT_EQ(second.waitExit(40), 0) << fileText(folder / "second.out");
    const std::string out = fileText(folder / "second.out");
    EXPECT_NE(out.find("offered: 上次有未完成的查询（地域透视 3个关键词）"), std::string::npos)
        << out;
    EXPECT_NE(out.find("ended: 数据处理完毕\n"), std::string::npos) << out;

    std::map<std::string, int> times;
    for (const sim::RecordedRequest& r : sim.state().requests())
        if (r.path == kAreaPath) ++times[r.query.substr(0, r.query.find('&'))];
    const std::map<std::string, int> once = {{"bidwordstr=%6B%31", 1},
                                             {"bidwordstr=%6B%32", 1},
                                             {"bidwordstr=%6B%33", 1},
                                             {"bidwordstr=%6B%34", 1},
                                             {"bidwordstr=%6B%35", 1}};
    EXPECT_EQ(times, once);

    // Nothing is left to offer afterwards.
    ChildProgram third({"continue"}, env, folder / "third.out");
    EXPECT_EQ(third.waitExit(20), 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace korvalo
