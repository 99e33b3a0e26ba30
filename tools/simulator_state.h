// What the platform simulator's endpoint groups share: the requests it received, the switches
// that make replies slow, empty, failing or large, and the session cookies and tokens it
// accepts. Safe to use from every server thread and from the test at the same time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Response;
}

namespace korvalo::sim {

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // raw text behind "?", empty when none
    // Header lines as they arrived: names as written, values without the blanks after ":".
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (ASCII case ignored); empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// Behaviour switches for the endpoints that honour them (the product page and the platform's
// report and login endpoints).
struct ReplySwitches {
    int delayMs = 0;                 // wait before replying
    int errorStatus = 0;             // non-zero: reply with this status and a short error body
    bool emptyBody = false;          // reply 200 with no body
    std::size_t largeBodyBytes = 0;  // pad the normal body with blanks up to this size
};

class SimulatorState {
  public:
    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests() const;
    // The latest request for `path`, if any.
    std::optional<RecordedRequest> lastRequest(std::string_view path) const;
    std::size_t requestCount(std::string_view path) const;
    void clearRequests();

    void setSwitches(const ReplySwitches& switches);
    ReplySwitches switches() const;
    // Applies the switches to a reply about to be built: waits the delay, then fills `res`
    // and returns true for an error or empty reply; false means the endpoint replies normally
    // (and pads its body with padBody).
    bool replyBySwitches(httplib::Response& res);
    void padBody(std::string& body) const;

    // Session cookies ("name", "value") a logged-in browser holds, and accepted tokens.
    void addSessionCookie(std::string name, std::string value);
    std::vector<std::pair<std::string, std::string>> sessionCookies() const;
    // True when a Cookie header carries every session cookie (and there is at least one).
    bool cookieHeaderHasSession(std::string_view cookieHeader) const;
    void addToken(std::string token);
    bool isValidToken(std::string_view token) const;
    void clearSession();

    // Sleeps up to `ms`; false when the simulator stopped meanwhile.
    bool sleepUnlessStopping(int ms) const;
    bool stopping() const { return stopping_.load(); }
    // Set while the simulator stops: sleeping handlers wake and give up.
    void setStopping(bool stopping);

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    ReplySwitches switches_;
    std::vector<std::pair<std::string, std::string>> sessionCookies_;
    std::set<std::string, std::less<>> tokens_;

    mutable std::mutex stopMutex_;
    mutable std::condition_variable stopChanged_;
    std::atomic<bool> stopping_{false};
};

}  // namespace korvalo::sim
