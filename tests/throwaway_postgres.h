// A PostgreSQL server of the test's own: a new cluster in a temporary folder, on a free
// loopback port with its socket in that folder, started on first use and stopped (and its
// folder removed) when the test program ends. It never touches a cluster the machine has.
// The server refuses to run as root, so as root it runs as the "postgres" user.
#pragma once

#include <string>

namespace korvalo::testing {

class ThrowawayPostgres {
  public:
    // The one server of this test program, started on first call; null when PostgreSQL is not
    // installed or would not start (why() says).
    static ThrowawayPostgres* shared();
    static const std::string& why();

    // A new empty database; its libpq URI over loopback TCP.
    std::string newDatabase();
    int port() const { return port_; }
    // Stops the server at once, as a crash would (pg_ctl stop -m immediate), and starts it again.
    bool stopImmediately();
    bool start();

    ~ThrowawayPostgres();

  private:
    ThrowawayPostgres() = default;
    bool create();
    std::string asServerUser(const std::string& command) const;

    std::string bin_;
    std::string folder_;
    int port_ = 0;
    int databases_ = 0;
    bool root_ = false;
};

}  // namespace korvalo::testing
