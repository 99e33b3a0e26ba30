#include "tools/simulator.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tools/endpoint_groups.h"
#include "tools/recording_server.h"

namespace korvalo::sim {

namespace {

// Everything after the first '?' of the target, so "/echo?a=1?b" gives "a=1?b"; a target without
// '?' gives an empty query.
std::string queryOf(const std::string& target) {
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

}  // namespace

Simulator::Simulator() : state_(std::make_unique<SimulatorState>()) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(int port) {
    if (server_) return false;
    // Clears a flag left set by an earlier stop(); otherwise every delayed reply of a restarted
    // simulator would give up at once with 503.
    state_->setStopping(false);
    auto server = std::make_unique<RecordingServer>();
    server->set_keep_alive_timeout(5);
    server->set_payload_max_length(256u * 1024 * 1024);
    // The hook holds a raw pointer; state_ is declared before server_, so the state is destroyed
    // after the server.
    SimulatorState* state = state_.get();
    server->set_post_routing_handler([state](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.query = queryOf(req.target);
        r.headers = RecordingServer::currentHead().headers;
        r.body = req.body;
        state->record(std::move(r));
    });
    for (const NamedEndpointGroup& g : endpointGroups()) g.group(*server, *state_);

    // Port 0 lets the system choose a free port, and the chosen one is what port_ reports.
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        return false;
    }
    port_ = port;
    server_ = std::move(server);
    RecordingServer* s = server_.get();
    // Reset for a restart, since stop() waits on this flag.
    listenerDone_ = false;
    thread_ = std::thread([this, s] {
        s->listen_after_bind();
        listenerDone_ = true;
    });
    // Waits at most about one second (500 × 2 ms) for the listener to report running, so a request
    // sent right after start() is served; start still returns true if it never does.
    for (int i = 0; i < 500 && !s->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void Simulator::stop() {
    if (!server_) return;
    // Set first so handlers sleeping in a delay wake and reply 503 rather than hold up the
    // server's stop.
    state_->setStopping(true);
    // The listener may still be on its way up; stop() needs it running.
    for (int i = 0; i < 500 && !server_->is_running() && !listenerDone_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server_->stop();
    // Joined before the reset because the thread still uses the server pointer.
    if (thread_.joinable()) thread_.join();
    server_.reset();
    port_ = 0;
}

std::string Simulator::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string Simulator::url(std::string_view path) const {
    return baseUrl() + std::string(path);
}

int closedLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return 9;  // discard port; nothing listens there on a test machine
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // Binding port 0 makes the system assign a free port; reading it back and closing the socket
    // leaves that port with no listener. Any failure keeps 9.
    int port = 9;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(sock);
    return port;
}

}  // namespace korvalo::sim
