/*
 * Replaces httplib's per-connection loop with one that reads through CapturingStream, so the exact
 * bytes of each request head can be parsed into a RawHead. Thread-local state ties handlers to the
 * connection they serve: process_and_close_socket stores the head in tlsHead for currentHead, and
 * dropConnection sets tlsDrop so that later writes fail and the loop ends. Both are reset before
 * the socket closes, because pool threads go on to serve other connections. Waits poll in short
 * steps, so a stopping server is noticed within about kPollStepMs.
 */
#include "tools/recording_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace korvalo::sim {

namespace {

thread_local RawHead tlsHead;
thread_local bool tlsDrop = false;

constexpr int kPollStepMs = 50;
constexpr int kIoTimeoutMs = 5000;
constexpr int kKeepAliveMs = 5000;
constexpr int kMaxRequestsPerConnection = 100;

// Waits for `events` on the socket up to `ms`, giving up early when `stop` says so.
bool waitFor(int sock, short events, int ms, const std::function<bool()>& stop) {
    // Polling in 50 ms slices rather than once for the whole timeout lets stop() end the wait
    // early. A hang-up or error counts as ready, so the following recv or send reports it.
    for (int waited = 0; waited < ms; waited += kPollStepMs) {
        if (stop()) return false;
        pollfd p{sock, events, 0};
        const int r = ::poll(&p, 1, kPollStepMs);
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

void addressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (r != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// A socket stream that keeps a copy of the bytes read since the last mark.
class CapturingStream : public httplib::Stream {
  public:
    CapturingStream(int sock, std::function<bool()> stop) : sock_(sock), stop_(std::move(stop)) {}

    bool is_readable() const override {
        return pos_ < len_ || waitFor(sock_, POLLIN, kIoTimeoutMs, stop_);
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, kIoTimeoutMs, stop_); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ >= len_) {
            if (!is_readable()) return -1;
            const ssize_t n = ::recv(sock_, buffer_, sizeof(buffer_), 0);
            if (n <= 0) return n;
            pos_ = 0;
            len_ = std::size_t(n);
        }
        const std::size_t n = std::min(size, len_ - pos_);
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        // Every byte handed to httplib is also appended to captured_, so after mark() it holds
        // what the current request's parsing has consumed, starting with its head.
        captured_.append(ptr, n);
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Once dropConnection has been called on this thread, every write fails, so no reply
        // reaches the client.
        if (tlsDrop) return -1;
        if (!is_writable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

    bool hasBuffered() const { return pos_ < len_; }
    void mark() { captured_.clear(); }
    const std::string& captured() const { return captured_; }

  private:
    int sock_;
    std::function<bool()> stop_;
    char buffer_[16384];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string captured_;
};

// Header lines start after the request line's CR LF and end at the first empty line. A line
// without a colon is skipped, and leading spaces and tabs of the value are removed: "Host:  a:80"
// gives the pair ("Host", "a:80").
RawHead parseHead(const std::string& captured) {
    RawHead head;
    const auto end = captured.find("\r\n\r\n");
    head.text = captured.substr(0, end == std::string::npos ? captured.size() : end + 4);
    std::size_t start = head.text.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const auto lineEnd = head.text.find("\r\n", start);
        if (lineEnd == std::string::npos || lineEnd == start) break;
        const std::string line = head.text.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t valueStart = colon + 1;
            while (valueStart < line.size() &&
                   (line[valueStart] == ' ' || line[valueStart] == '\t'))
                ++valueStart;
            head.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
        }
        start = lineEnd;
    }
    return head;
}

}  // namespace

RecordingServer::RecordingServer() {
    // Slow endpoints hold a thread each; leave room for several at once.
    new_task_queue = [] { return new httplib::ThreadPool(24); };
}

const RawHead& RecordingServer::currentHead() {
    return tlsHead;
}

void RecordingServer::dropConnection() {
    tlsDrop = true;
}

bool RecordingServer::process_and_close_socket(socket_t sock) {
    CapturingStream stream(sock, [this] { return stopping(); });
    bool closed = false;
    for (int served = 0; served < kMaxRequestsPerConnection && !closed && !tlsDrop; ++served) {
        // Bytes already buffered may hold the next pipelined request, and a poll on the socket
        // would not reveal them.
        if (!stream.hasBuffered() &&
            !waitFor(sock, POLLIN, kKeepAliveMs, [this] { return stopping(); }))
            break;
        stream.mark();
        // The last allowed request, or one handled while the server is stopping, is processed as
        // the connection's final one.
        const bool last = served + 1 == kMaxRequestsPerConnection || stopping();
        const bool ok = process_request(stream, last, closed, [&](httplib::Request&) {
            // The callback runs inside process_request before routing, so the handler reads this
            // request's head through currentHead.
            tlsHead = parseHead(stream.captured());
        });
        if (!ok) break;
    }
    tlsDrop = false;
    tlsHead = RawHead();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

}  // namespace korvalo::sim
