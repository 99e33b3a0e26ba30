/*
 * Runs a loopback HTTP server in which every accepted connection gets its own thread. That thread
 * reads one request (the head up to the blank line, then as many body bytes as Content-Length
 * names), records a copy, and hands the request with a FaultConnection to the handler, which
 * writes raw reply bytes. One mutex guards the recorded requests, the open sockets and the
 * connection threads. stop() sets the stopping flag, wakes every pause, shuts down the sockets so
 * blocked calls return, then joins the threads; the destructor calls it as well. The free
 * functions build raw replies and read or reset the process's peak memory figure.
 */
#include "tests/web/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace korvalo::test {

namespace {

// Names of different lengths never match. The cast to unsigned char keeps negative char values out
// of std::tolower.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs at both ends, so " \tabc " gives "abc". An empty or all-blank input
// gives an empty string.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Reads one request: its head, then as many body bytes as it announces.
bool readRequest(int socket, FaultRequest& request) {
    // Bytes keep arriving until the blank line shows up. A close or an error before that fails the
    // read, and the request is then neither recorded nor handled.
    std::string data;
    char buffer[16384];
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, std::size_t(n));
    }
    // The head stops before the final CR LF pair, so its last header line has no CR LF and the
    // loop below ends through its npos branch.
    std::string_view head(data.data(), headEnd);
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The request line needs two spaces: "GET /x?a=1 HTTP/1.1" gives method "GET" and target
    // "/x?a=1".
    const auto space1 = requestLine.find(' ');
    const auto space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string_view::npos || space2 == std::string_view::npos) return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // A head that is only the request line leaves the headers empty.
    std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
        const auto colon = line.find(':');
        // Lines without a colon are skipped rather than failing the request.
        if (colon == std::string_view::npos) continue;
        // Names keep their spelling and values are trimmed. Repeated headers are all kept in
        // order.
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     trimmed(line.substr(colon + 1)));
    }
    // The "0" prefix makes a missing header parse as 0, while "42" becomes "042", which is still
    // 42.
    const std::size_t length = std::stoull("0" + request.header("Content-Length"));
    // Body bytes that arrived in the same reads as the head are already here and are kept as the
    // start of the body.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length) {
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.body.append(buffer, std::size_t(n));
    }
    return true;
}

}  // namespace

// Returns the first match in sent order. A present but empty header looks the same as an absent
// one; hasHeader tells them apart.
std::string FaultRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalIgnoringCase(n, name)) return v;
    return {};
}

bool FaultRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalIgnoringCase(h.first, name); });
}

// Scans the '&'-separated pairs after the first '?', and the first pair that starts with "key="
// wins. For "/redirect?to=1&code=307", number("code") gives 307, and "top=5" never matches the key
// "to".
long long FaultRequest::number(std::string_view key, long long fallback) const {
    const auto query = target.find('?');
    if (query == std::string::npos) return fallback;
    const std::string pattern = std::string(key) + "=";
    std::string_view rest = std::string_view(target).substr(query + 1);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        if (pair.starts_with(pattern)) return std::stoll(std::string(pair.substr(pattern.size())));
        rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    }
    return fallback;
}

// Loops because ::send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. The stop check before each write ends a long reply between
// pieces.
bool FaultConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (server_.stopping_) return false;
        const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// wait_for returns true once the predicate holds, so a stop gives false and a full wait gives
// true. The predicate also covers a stop that came before the wait began.
bool FaultConnection::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(server_.mutex_);
    return !server_.wake_.wait_for(lock, duration, [this] { return server_.stopping_.load(); });
}

FaultServer::FaultServer(Handler handler) : handler_(std::move(handler)) {}

FaultServer::~FaultServer() {
    stop();
}

// Port zero in the zeroed address lets the kernel choose a free port, and getsockname reads it
// back into port_.
bool FaultServer::start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    port_ = ntohs(address.sin_port);
    // The acceptor starts only after port_ is set.
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FaultServer::stop() {
    // exchange makes a second call, such as the destructor after an explicit stop, return at once.
    if (stopping_.exchange(true)) return;
    {
        // Notifying under the mutex means a pause cannot check the flag and then miss the wake-up.
        // Shutting down the open sockets makes blocked recv and send calls in connection threads
        // return.
        std::lock_guard lock(mutex_);
        wake_.notify_all();
        for (int s : openSockets_) shutdown(s, SHUT_RDWR);
    }
    // Shutting down the listener makes the blocked accept return so the acceptor can see the flag.
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    // The listener is closed only after the acceptor has joined, so accept never runs on a closed
    // descriptor.
    if (listener_ >= 0) close(listener_);
    // The threads are taken out under the lock but joined outside it, because each serve call
    // needs the mutex to finish.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
}

void FaultServer::acceptLoop() {
    while (!stopping_) {
        const int s = accept(listener_, nullptr, nullptr);
        if (s < 0) {
            if (stopping_) return;
            continue;
        }
        // The flag is checked again under the lock that stop's shutdown pass also holds, so each
        // socket is either seen by stop or closed here.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            close(s);
            return;
        }
        openSockets_.push_back(s);
        connections_.emplace_back([this, s] { serve(s); });
    }
}

// The request is recorded before the handler runs, so a test sees it even while the handler
// stalls.
void FaultServer::serve(int socket) {
    FaultRequest request;
    if (readRequest(socket, request)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        FaultConnection connection(*this, socket);
        handler_(request, connection);
    }
    std::lock_guard lock(mutex_);
    // The socket leaves openSockets_ under the lock before it is closed, so stop never shuts down
    // a closed descriptor number.
    std::erase(openSockets_, socket);
    close(socket);
}

std::string FaultServer::url(std::string_view path, std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

// Returns a copy taken under the lock.
std::vector<FaultRequest> FaultServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares paths without their query, so "/stream?pieces=1" counts for "/stream".
std::size_t FaultServer::requestCount(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(requests_.begin(), requests_.end(),
                                     [&](const FaultRequest& r) { return r.path() == path; }));
}

void FaultServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Header lines are appended exactly as given. rawReply("HTTP/1.1 200 OK", {}, "landed") ends in
// "Content-Length: 6\r\nConnection: close\r\n\r\nlanded".
std::string rawReply(std::string_view statusLine, const std::vector<std::string>& headerLines,
                     std::string_view body) {
    std::string reply(statusLine);
    reply += "\r\n";
    for (const std::string& line : headerLines) reply += line + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += body;
    return reply;
}

// The VmHWM line holds kilobytes: for "VmHWM:   10240 kB", stoull skips the blanks and stops at
// the space, giving 10240 * 1024 bytes. A missing file or line gives 0.
std::size_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Writes the reset the header describes. The result is not checked, so a failed reset shows only
// in later readings.
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace korvalo::test
