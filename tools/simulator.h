// The platform simulator: an HTTP server on 127.0.0.1 that plays the ad platform and the
// product pages for tests and demos. Tests start one in-process:
//
//   korvalo::sim::Simulator sim;
//   ASSERT_TRUE(sim.start());               // a free port, served on a background thread
//   std::string url = sim.url("/echo");     // "http://127.0.0.1:PORT/echo"
//   ... sim.state().lastRequest("/echo") ...
//   // the destructor stops it
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tools/simulator_state.h"

namespace korvalo::sim {

class RecordingServer;

class Simulator {
  public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds 127.0.0.1 (port 0: a free one), installs every endpoint group and serves on a
    // background thread. False when the port cannot be bound or it is already running.
    bool start(int port = 0);
    // Stops serving and waits for the server threads; pending slow replies end early.
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    // baseUrl() + path
    std::string url(std::string_view path) const;
    SimulatorState& state() { return *state_; }

  private:
    std::unique_ptr<SimulatorState> state_;
    std::unique_ptr<RecordingServer> server_;
    std::thread thread_;
    std::atomic<bool> listenerDone_{false};
    int port_ = 0;
};

// A port on 127.0.0.1 with nothing listening on it (for connection failures).
int closedLoopbackPort();

}  // namespace korvalo::sim
