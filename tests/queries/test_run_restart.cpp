// A run survives its program: started in a process of its own, killed in the middle, and
// continued by the next start of the program from what the data folder kept. Every keyword is
// asked exactly once in all. Two copies on one data folder keep their runs apart; a database
// locked by another program costs one wait per run; with the history off nothing is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/sqlite_history_store.h"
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

// How often each keyword was asked on the regional page ("%6B%31" is k1).
std::map<std::string, int> askedPerKeyword(sim::Simulator& sim) {
    std::map<std::string, int> times;
    for (const sim::RecordedRequest& r : sim.state().requests())
        if (r.path == kAreaPath) {
            const std::string word = r.query.substr(0, r.query.find('&'));
            ++times[word.substr(word.find('=') + 1)];
        }
    return times;
}

std::string percentOf(const std::string& word) {
    std::string out;
    char hex[4];
    for (unsigned char c : word) {
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class TwoCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        sim.state().addSessionCookie("cookie2", "c0ffee");
        sim.state().addToken("tkc0ffee");
        folder = std::filesystem::temp_directory_path() /
                 ("korvalo-copies-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "shuju");
        env = {{"QT_QPA_PLATFORM", "offscreen"},
               {"KORVALO_PLATFORM_URL", sim.baseUrl()},
               {"KORVALO_DATA_DIR", (folder / "shuju").string()}};
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    int asked(const std::string& word) {
        const auto times = askedPerKeyword(sim);
        const auto found = times.find(percentOf(word));
        return found == times.end() ? 0 : found->second;
    }

    sim::Simulator sim;
    std::filesystem::path folder;
    std::map<std::string, std::string> env;
};

// Copy A runs a1-a4; a moment later copy B, on the same data folder, runs b1-b4 and is killed
// after b2. A's marks never touch B's run: the next start offers b3 and b4, and every keyword
// is asked once in all.
TEST_F(TwoCopies, EachCopyMarksOnlyItsOwnRun) {
    ChildProgram a({"start", "a1", "a2", "a3", "a4"}, env, folder / "a.out");
    ASSERT_TRUE(waitFor([&] { return asked("a1") == 1; }, 30));
    {
        ChildProgram b({"start", "b1", "b2", "b3", "b4"}, env, folder / "b.out");
        ASSERT_TRUE(waitFor([&] { return asked("b2") == 1; }, 30));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        b.killHard();
    }
    ASSERT_EQ(a.waitExit(40), 0) << fileText(folder / "a.out");
    EXPECT_NE(fileText(folder / "a.out").find("ended: 数据处理完毕\n"), std::string::npos);

    ChildProgram c({"continue"}, env, folder / "c.out");
    ASSERT_EQ(c.waitExit(40), 0) << fileText(folder / "c.out");
    const std::string out = fileText(folder / "c.out");
    EXPECT_NE(out.find("offered: 上次有未完成的查询（地域透视 2个关键词）"), std::string::npos)
        << out;
    std::map<std::string, int> once;
    for (const char* w : {"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"}) once[percentOf(w)] = 1;
    EXPECT_EQ(askedPerKeyword(sim), once);
}

// Another program holds the database's write lock the whole time (sqlite3 with BEGIN
// EXCLUSIVE). The run waits for the lock once, says that its queue is not kept, and asks its
// three keywords at full speed; before, every keyword waited five seconds.
TEST_F(TwoCopies, ALockedDatabaseCostsOneWaitPerRun) {
    const std::filesystem::path file = folder / "shuju" / history::kHistoryFileName;
    ASSERT_TRUE(history::SqliteHistoryStore(file).openStatus().ok());
    // The other program reads its commands from a pipe and keeps the lock until the pipe ends.
    const std::filesystem::path locked = folder / "locked";
    FILE* other = popen(("sqlite3 '" + file.string() + "'").c_str(), "w");
    ASSERT_NE(other, nullptr);
    std::fprintf(other, "BEGIN EXCLUSIVE;\n.shell touch '%s'\n", locked.c_str());
    std::fflush(other);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(locked); }, 10));

    env["CHILD_DELAY"] = "0";
    const auto started = std::chrono::steady_clock::now();
    ChildProgram run({"start", "k1", "k2", "k3"}, env, folder / "run.out");
    ASSERT_TRUE(waitFor(
        [&] { return fileText(folder / "run.out").find("ended:") != std::string::npos; }, 60))
        << fileText(folder / "run.out");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(other, "ROLLBACK;\n");
    pclose(other);
    const std::string out = fileText(folder / "run.out");
    EXPECT_LT(seconds, 9.0) << out;
    const std::string said = "message: 历史数据库正被另一个程序占用，未完成的查询记录未能保存";
    ASSERT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << "said once: " << out;
    EXPECT_EQ(asked("k1") + asked("k2") + asked("k3"), 3);
}

// KORVALO_HISTORY=off: a run (and its queue) leaves nothing in the data folder.
TEST_F(TwoCopies, HistoryOffWritesNothing) {
    env["KORVALO_HISTORY"] = "off";
    env["CHILD_DELAY"] = "0";
    ChildProgram run({"start", "k1", "k2"}, env, folder / "run.out");
    ASSERT_EQ(run.waitExit(40), 0) << fileText(folder / "run.out");
    EXPECT_EQ(asked("k1") + asked("k2"), 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "shuju"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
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
