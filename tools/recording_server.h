// An httplib server that also keeps each request's head exactly as it arrived, so endpoints
// and the request record can see header lines in their order (httplib itself sorts them).
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalo::sim {

struct RawHead {
    std::string text;  // request line and header lines, CR LF each, and the empty line
    std::vector<std::pair<std::string, std::string>> headers;
};

class RecordingServer : public httplib::Server {
  public:
    RecordingServer();

    // The head of the request being handled on the calling server thread.
    static const RawHead& currentHead();
    // Makes the connection of the request being handled drop without any reply.
    static void dropConnection();

  private:
    bool process_and_close_socket(socket_t sock) override;
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }
};

}  // namespace korvalo::sim
