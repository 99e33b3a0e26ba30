// The advanced window the related-keyword benchmarks drive: logged in to a platform simulator,
// whose related reports are set to a given number of words, with one seed typed in.
#pragma once

#include <httplib.h>

#include <QPlainTextEdit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "advanced/advanced_window.h"
#include "advanced/query_jobs_wiring.h"
#include "login/session.h"
#include "text/clock.h"
#include "tools/simulator.h"

namespace korvalo::bench {

// The session the benchmarks log in with, on the simulator's side.
inline void openBenchSession(sim::Simulator& simulator) {
    simulator.state().addSessionCookie("cookie2", "bench");
    simulator.state().addToken("tkbench");
}

// The window, shown, with its jobs registered and "连衣裙" in the related seed box; null when
// the simulator at `baseUrl` (opened with openBenchSession) does not take the report setting.
inline std::unique_ptr<AdvancedWindow> openRelatedWindow(const Clock& clock,
                                                         const std::string& baseUrl,
                                                         int relatedWords) {
    setenv("KORVALO_PLATFORM_URL", baseUrl.c_str(), 1);
    SessionState& s = sessionState();
    {
        std::lock_guard guard(s.sessionLock);
        s.sessionToken = "tkbench";
        s.sessionCookie = "cookie2=bench;";
    }
    httplib::Client client(baseUrl);
    auto set = client.Get("/sim/reports/config?relatedWords=" + std::to_string(relatedWords));
    if (!set || set->status != 200) return nullptr;
    auto window = std::make_unique<AdvancedWindow>(clock);
    registerQueryJobs(*window, {});
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框21"))
        ->setPlainText(QStringLiteral("连衣裙"));
    window->show();
    return window;
}

}  // namespace korvalo::bench
