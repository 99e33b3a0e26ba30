/*
 * Builds a private PostgreSQL server for tests by running its command-line programs through the
 * shell. On the first call, shared() runs create: it finds the binaries with pg_config, makes a
 * temporary folder, runs initdb into folder/data and then calls start, which launches pg_ctl on a
 * loopback port. If any step fails, shared() keeps a null pointer and leaves the reason in why_.
 * Each newDatabase call then runs createdb over TCP and returns a URI, and the destructor stops
 * the server at once and deletes the folder. When the program runs as root, every server command
 * goes through runuser as the postgres user.
 */
#include "throwaway_postgres.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace korvalo::testing {
namespace {

std::string why_;

// Trailing newlines and spaces are stripped so pg_config's path can be joined with "/initdb"
// directly. If popen fails, the result is empty, which create reports as not installed.
std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

int freeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

}  // namespace

ThrowawayPostgres* ThrowawayPostgres::shared() {
    // A function-local static is built once, on the first call. On failure it is reset to null, so
    // later calls return null without trying again.
    static std::unique_ptr<ThrowawayPostgres> server = [] {
        std::unique_ptr<ThrowawayPostgres> s(new ThrowawayPostgres);
        if (!s->create()) s.reset();
        return s;
    }();
    return server.get();
}

const std::string& ThrowawayPostgres::why() {
    return why_;
}

std::string ThrowawayPostgres::asServerUser(const std::string& command) const {
    return root_ ? "runuser -u postgres -- " + command : command;
}

bool ThrowawayPostgres::create() {
    bin_ = output("pg_config --bindir 2>/dev/null");
    if (bin_.empty() || !std::filesystem::exists(bin_ + "/initdb")) {
        why_ = "PostgreSQL's server programs are not installed (scripts/setup installs them)";
        return false;
    }
    root_ = geteuid() == 0;
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name.
    char pattern[] = "/tmp/korvalo-pg-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder_ = pattern;
    if (root_) {
        const passwd* user = getpwnam("postgres");
        // As root, the server runs as postgres, so the folder must belong to that user for initdb
        // to write data and logs in it.
        if (!user || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            why_ = "no postgres user to run the server as";
            return false;
        }
    }
    // Trust authentication with the korvalo superuser lets createdb and clients connect without a
    // password. -N skips syncing to disk, which only suits data thrown away afterwards.
    const std::string init = asServerUser("'" + bin_ + "/initdb' -D '" + folder_ +
                                          "/data' -A trust -U korvalo -N -E UTF8 --locale=C" +
                                          " > '" + folder_ + "/initdb.log' 2>&1");
    if (std::system(init.c_str()) != 0) {
        why_ = "initdb failed: see " + folder_ + "/initdb.log";
        return false;
    }
    if (!start()) {
        why_ = "the server did not start: see " + folder_ + "/server.log";
        return false;
    }
    return true;
}

bool ThrowawayPostgres::start() {
    // The port is chosen only once, so a start after stopImmediately reuses it and URIs already
    // handed out stay valid. -k puts the socket in the folder, and -w waits until the server
    // accepts connections.
    if (!port_) port_ = freeLoopbackPort();
    const std::string command =
        asServerUser("'" + bin_ + "/pg_ctl' -D '" + folder_ + "/data' -l '" + folder_ +
                     "/server.log' -o \"-p " + std::to_string(port_) + " -k '" + folder_ +
                     "' -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=60\" -w start"
                     " > /dev/null 2>&1");
    return std::system(command.c_str()) == 0;
}

bool ThrowawayPostgres::stopImmediately() {
    const std::string command = asServerUser("'" + bin_ + "/pg_ctl' -D '" + folder_ +
                                             "/data' -m immediate -w stop > /dev/null 2>&1");
    return std::system(command.c_str()) == 0;
}

std::string ThrowawayPostgres::newDatabase() {
    // The process id plus a counter keeps names apart within this program's cluster. A createdb
    // failure returns an empty string instead of a URI.
    const std::string name =
        "store_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    const std::string command = "'" + bin_ + "/createdb' -h 127.0.0.1 -p " + std::to_string(port_) +
                                " -U korvalo " + name + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return "postgresql://korvalo@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

// Runs the same immediate stop as stopImmediately and ignores its result, then removes the folder
// with the data and logs.
ThrowawayPostgres::~ThrowawayPostgres() {
    const std::string command = asServerUser("'" + bin_ + "/pg_ctl' -D '" + folder_ +
                                             "/data' -m immediate -w stop > /dev/null 2>&1");
    std::system(command.c_str());
    std::filesystem::remove_all(folder_);
}

}  // namespace korvalo::testing
