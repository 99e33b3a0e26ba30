// korvalo-simulator [--port N]: serves the platform simulator on 127.0.0.1 until interrupted.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/simulator.h"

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
    // Only this thread takes the stop signals; server threads inherit the blocked mask, so a
    // signal never breaks one of their system calls.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    korvalo::sim::Simulator simulator;
    if (!simulator.start(port)) {
        std::cerr << "korvalo-simulator: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << simulator.baseUrl() << std::endl;
    std::cout << "KORVALO_PLATFORM_URL=" << simulator.baseUrl()
              << " KORVALO_ITEM_URL=" << simulator.baseUrl() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.stop();
    return 0;
}
