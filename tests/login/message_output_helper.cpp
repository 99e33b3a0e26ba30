// A stand-in for the login program's start: takes standard output for the messages, then
// prints stray lines the way libraries do (C stream, C++ stream, the descriptor itself) and
// sends one message over the pipe.
#include <cstdio>
#include <iostream>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "login/login_pipe.h"
#include "login/message_output.h"

int main() {
    const int pipe = korvalo::loginpipe::takeStandardOutputForMessages();
    if (pipe < 0) return 3;
    std::printf("stray from printf\n");
    std::fflush(stdout);
    std::cout << "stray from cout" << std::endl;
    const std::string stray = "stray from the descriptor\n";
    const std::string line = korvalo::loginpipe::encode({"loaded", {"1"}});
#ifdef _WIN32
    ::_write(1, stray.data(), unsigned(stray.size()));
    return ::_write(pipe, line.data(), unsigned(line.size())) == int(line.size()) ? 0 : 4;
#else
    if (::write(1, stray.data(), stray.size()) < 0) {
        // Nowhere to go is fine: the point is that it does not reach the pipe.
    }
    return ::write(pipe, line.data(), line.size()) == ssize_t(line.size()) ? 0 : 4;
#endif
}
