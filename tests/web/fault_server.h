// A loopback HTTP server for the faults a well-behaved server never shows: replies are written
// as raw bytes, in pieces, with pauses, stalls and whatever header bytes a test needs. Each
// connection carries one request; the handler writes the whole reply and the connection
// closes. POSIX sockets (the tests run on Linux).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace korvalo::test {

struct FaultRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string path() const { return target.substr(0, target.find('?')); }
    // The value of a header (name compared ignoring case); empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // A query parameter as a number (no percent-decoding); `fallback` when absent.
    long long number(std::string_view key, long long fallback = 0) const;
};

class FaultServer;

// The connection a reply is written to.
class FaultConnection {
  public:
    // False once the peer has gone or the server stops.
    bool send(std::string_view bytes);
    // Waits, ending early when the server stops; false then.
    bool pause(std::chrono::milliseconds duration);

  private:
    friend class FaultServer;
    FaultConnection(FaultServer& server, int socket) : server_(server), socket_(socket) {}
    FaultServer& server_;
    int socket_;
};

class FaultServer {
  public:
    using Handler = std::function<void(const FaultRequest&, FaultConnection&)>;

    explicit FaultServer(Handler handler);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // Listens on 127.0.0.1, a free port. False when that fails.
    bool start();
    // Stops listening, wakes every pause and waits for the connections to end.
    void stop();

    int port() const { return port_; }
    // "http://<host>:<port><path>"
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
    std::vector<FaultRequest> requests() const;
    std::size_t requestCount(std::string_view path) const;
    void clearRequests();

  private:
    friend class FaultConnection;
    void acceptLoop();
    void serve(int socket);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> connections_;
    std::vector<int> openSockets_;
    std::vector<FaultRequest> requests_;
};

// A whole reply: the status line, the header lines (each without CR LF), Content-Length and
// "Connection: close", then the body.
std::string rawReply(std::string_view statusLine, const std::vector<std::string>& headerLines,
                     std::string_view body);

// The peak resident memory of this process since the last reset, in bytes (0 when unknown);
// the reset is what Linux offers through /proc/self/clear_refs.
std::size_t peakResidentBytes();
void resetPeakResident();

}  // namespace korvalo::test
