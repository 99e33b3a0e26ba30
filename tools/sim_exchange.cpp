// Endpoints that exercise the HTTP routines: echo, redirects, Set-Cookie variants, slow,
// broken, empty and oversized replies.
#include <string>

#include "tools/endpoint_groups.h"
#include "tools/recording_server.h"

namespace korvalo::sim {

namespace {

// Any method on /echo: the request's head exactly as it arrived, then its body.
void echo(const httplib::Request& req, httplib::Response& res) {
    res.set_content(RecordingServer::currentHead().text + req.body, "text/plain");
}

// /redirect?to=TARGET&status=302[&cookie=ITEM]: a redirect (with a cookie when asked).
// /hops?n=N: N redirects in a row, ending at /echo.
void redirect(const httplib::Request& req, httplib::Response& res) {
    const std::string to = req.has_param("to") ? req.get_param_value("to") : "/echo";
    res.status = intParam(req, "status", 302);
    res.set_header("Location", to);
    if (req.has_param("cookie")) res.set_header("Set-Cookie", req.get_param_value("cookie"));
    res.set_content("moved", "text/plain");
}

void hops(const httplib::Request& req, httplib::Response& res) {
    const int n = intParam(req, "n", 1);
    res.status = 302;
    res.set_header("Location", n <= 1 ? "/echo" : "/hops?n=" + std::to_string(n - 1));
}

// /cookies?c=VALUE&c=VALUE...&lc=VALUE: one "Set-Cookie: VALUE" line per c, and one
// "set-cookie: VALUE" (lower case) per lc; the body is "cookies".
void cookies(const httplib::Request& req, httplib::Response& res) {
    for (std::size_t i = 0; i < req.get_param_value_count("c"); ++i)
        res.headers.emplace("Set-Cookie", req.get_param_value("c", i));
    for (std::size_t i = 0; i < req.get_param_value_count("lc"); ++i)
        res.headers.emplace("set-cookie", req.get_param_value("lc", i));
    res.set_content("cookies", "text/plain");
}

// /slow?ms=N: replies "slow" after N ms (default 3000).
// /slow-body?ms=N: sends the head and half the body, waits N ms, then the rest.
void slow(const httplib::Request& req, httplib::Response& res, SimulatorState& state) {
    if (!state.sleepUnlessStopping(intParam(req, "ms", 3000))) return;
    res.set_content("slow", "text/plain");
}

void slowBody(const httplib::Request& req, httplib::Response& res, SimulatorState& state) {
    const int ms = intParam(req, "ms", 3000);
    res.set_content_provider(
        20, "text/plain", [&state, ms](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("first half", 10);
            if (!state.sleepUnlessStopping(ms)) return false;
            return sink.write("other half", 10);
        });
}

// /big?mb=N: N MB (default 100) of "x", streamed.
void big(const httplib::Request& req, httplib::Response& res, SimulatorState& state) {
    const std::size_t total = std::size_t(intParam(req, "mb", 100)) * 1024 * 1024;
    res.set_content_provider(
        total, "application/octet-stream",
        [&state, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            if (state.stopping()) return false;
            const std::size_t n = std::min(chunk.size(), total - offset);
            return sink.write(chunk.data(), n);
        });
}

// /long-header?kb=N: a reply with one header line "X-Long: " of N KB (default 64).
void longHeader(const httplib::Request& req, httplib::Response& res) {
    const std::size_t size = std::size_t(intParam(req, "kb", 64)) * 1024;
    res.set_header("X-Long", std::string(size, 'h'));
    res.set_content("long header", "text/plain");
}

// /status?code=N: a reply with that status and the body "status N".
void status(const httplib::Request& req, httplib::Response& res) {
    res.status = intParam(req, "code", 200);
    res.set_content("status " + std::to_string(res.status), "text/plain");
}

// /truncated: announces 1000 bytes, sends 10 and drops the connection.
void truncated(const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "text/plain",
                             [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write("0123456789", 10);
                                 return false;
                             });
}

void registerExchangeEndpoints(httplib::Server& server, SimulatorState& state) {
    server.Get("/echo", echo);
    server.Post("/echo", echo);
    server.Put("/echo", echo);
    server.Delete("/echo", echo);
    server.Patch("/echo", echo);
    server.Get("/redirect", redirect);
    server.Post("/redirect", redirect);
    server.Get("/hops", hops);
    server.Get("/cookies", cookies);
    server.Get("/slow", [&state](const httplib::Request& req, httplib::Response& res) {
        slow(req, res, state);
    });
    server.Get("/slow-body", [&state](const httplib::Request& req, httplib::Response& res) {
        slowBody(req, res, state);
    });
    server.Get("/big", [&state](const httplib::Request& req, httplib::Response& res) {
        big(req, res, state);
    });
    server.Get("/long-header", longHeader);
    server.Get("/status", status);
    server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    // Closes the connection without a reply.
    server.Get("/no-reply", [](const httplib::Request&, httplib::Response&) {
        RecordingServer::dropConnection();
    });
    server.Get("/truncated", truncated);
    // Takes a POST but reads nothing of its body for `ms` (default 3000) milliseconds.
    server.Post("/stalled-upload", [&state](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader&) {
        state.sleepUnlessStopping(intParam(req, "ms", 3000));
        res.status = 408;
        RecordingServer::dropConnection();
    });
}

}  // namespace

KORVALO_SIMULATOR_GROUP(registerExchangeEndpoints);

}  // namespace korvalo::sim
