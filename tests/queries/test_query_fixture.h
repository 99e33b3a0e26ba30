// The market-data queries end to end: the advanced window with the query jobs registered, a
// platform simulator on loopback with a valid session, and helpers that type into the pages,
// click, wait for the workers and read the lists and the requests the simulator received.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "advanced/advanced_window.h"
#include "advanced/query_jobs_wiring.h"
#include "lists/check_list_view.h"
#include "login/session.h"
#include "queries/run_control.h"
#include "text/code_page.h"
#include "text/url_coding.h"
#include "tools/platform_text.h"
#include "tools/simulator.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::testing {

inline constexpr const char* kNetworkPath = "/report/getNetworkPerspective.htm";
inline constexpr const char* kAreaPath = "/report/getAreaPerspective.htm";
inline constexpr const char* kRelatedPath = "/report/getRelatedBidwordList.htm";

// Today is 10 March 2016 for every job: "昨天" is 2016-3-9.
class March10Clock final : public Clock {
  public:
    LocalDateTime now() const override { return {2016, 3, 10, 9, 30, 0}; }
};

inline Text gbk(const std::string& utf8) {
    return utf8ToGbk(utf8);
}

// Chinese as the platform writes it.
inline std::string platformText(const std::string& utf8) {
    return sim::percentEncodeNonAscii(utf8);
}

class QueryJobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        setenv("KORVALO_PLATFORM_URL", sim.baseUrl().c_str(), 1);
        logIn();
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) {
            messages.push_back(text.toStdString());
        };
        ui::seams().failure = ui::seams().message;
        window = std::make_unique<AdvancedWindow>(clock);
        window->setLoginCaptionSetter(
            [this](const Text& caption) { captions.push_back(gbkToUtf8(caption)); });
        registerQueryJobs(*window, {});  // no data folder: runs keep no queue
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Fast runs: "无延时" everywhere.
        for (const char* delay : {"组合框14", "组合框15", "组合框27"})
            control<QComboBox>(delay)->setCurrentIndex(0);
        // Sub-tests start from cleared pause and stop flags.
        queryRunControl().pauseFlag = 0;
        queryRunControl().stopFlag = 0;
    }

    void TearDown() override {
        if (window) window->shutdownJobs();
        window.reset();
        ui::seams() = saved;
        sim.stop();
    }

    // A valid login as the login window leaves it: the simulator knows the session cookies
    // and token, and the shared state holds them.
    void logIn() {
        sim.state().clearSession();
        sim.state().addSessionCookie("cookie2", "c0ffee");
        sim.state().addToken("tkc0ffee");
        SessionState& s = sessionState();
        std::lock_guard guard(s.sessionLock);
        s.sessionToken = "tkc0ffee";
        s.sessionCookie = "cookie2=c0ffee;";
    }

    template <class T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(const char* editBox, const std::string& utf8) {
        control<QPlainTextEdit>(editBox)->setPlainText(QString::fromStdString(utf8));
    }
    void click(const char* button) { control<QPushButton>(button)->click(); }
    void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    // Until every worker has returned, with the window's events flowing.
    void waitForJobs() {
        window->runner().waitIdle([this] { pump(); });
        pump();
    }
    // Pumps until `done` holds (or a few seconds pass); true when it held.
    bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pump();
        }
        return true;
    }
    void menu(QMenu* menu, const char* item) {
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(item)) return action->trigger();
        ADD_FAILURE() << "no menu item " << item;
    }
    std::string status() { return control<QLabel>("透明标签5")->text().toStdString(); }

    // A cell as UTF-8.
    static std::string cell(lists::CheckListView* list, int row, int column) {
        return gbkToUtf8(list->cellText(row, column));
    }
    static std::vector<std::string> row(lists::CheckListView* list, int r) {
        std::vector<std::string> cells;
        for (int c = 0; c < list->columnCount(); ++c) cells.push_back(cell(list, r, c));
        return cells;
    }

    std::vector<sim::RecordedRequest> requests(const char* path) {
        std::vector<sim::RecordedRequest> found;
        for (const sim::RecordedRequest& r : sim.state().requests())
            if (r.path == path) found.push_back(r);
        return found;
    }

    // Simulator settings (see tools/sim_reports.cpp).
    void configure(const std::string& query) {
        httplib::Client client("127.0.0.1", sim.port());
        auto result = client.Get("/sim/reports/config?" + query);
        ASSERT_TRUE(result && result->status == 200);
    }
    // The reply of `path` for one keyword (UTF-8) becomes `body`; for one perspective type
    // only when `type` is given.
    void fixReply(const char* path, const std::string& keywordUtf8, const std::string& body,
                  const std::string& type = "") {
        httplib::Client client("127.0.0.1", sim.port());
        std::string query =
            std::string("path=") + path + "&keyword=" + urlEncode(gbk(keywordUtf8), false, true);
        if (!type.empty()) query += "&perspectiveType=" + type;
        auto result = client.Post("/sim/reports/fixed?" + query, body, "application/json");
        ASSERT_TRUE(result && result->status == 200);
    }

    March10Clock clock;
    sim::Simulator sim;
    ui::Seams saved;
    std::unique_ptr<AdvancedWindow> window;
    std::vector<std::string> messages;
    std::vector<std::string> captions;
};

}  // namespace korvalo::testing
