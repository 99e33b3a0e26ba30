// korvalo-simulator [--port N]: serves the platform simulator on 127.0.0.1 until interrupted.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/simulator.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: korvalo-simulator [--port N]\n";
            return 2;
        }
    }
    korvalo::sim::Simulator simulator;
    if (!simulator.start(port)) {
        std::cerr << "korvalo-simulator: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << simulator.baseUrl() << std::endl;
    std::cout << "KORVALO_PLATFORM_URL=" << simulator.baseUrl()
              << " KORVALO_ITEM_URL=" << simulator.baseUrl() << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!interrupted) simulator.state().sleepUnlessStopping(200);
    simulator.stop();
    return 0;
}
