// Endpoint groups of the platform simulator. Each group lives in its own tools/sim_*.cpp file
// and is one function that adds its routes to the server; the file registers it with
// KORVALO_SIMULATOR_GROUP(function), and every simulator started afterwards serves it.
//
//   void registerLoginEndpoints(httplib::Server& server, SimulatorState& state) {
//       server.Get("/bpenv/getLoginUserInfo.htm", [&state](const httplib::Request& req,
//                                                          httplib::Response& res) { ... });
//   }
//   KORVALO_SIMULATOR_GROUP(registerLoginEndpoints);
//
// Handlers run on server threads: keep per-run data in SimulatorState, wait with
// state.sleepUnlessStopping, and build absolute addresses from the request's Host header.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "tools/simulator_state.h"

namespace korvalo::sim {

using EndpointGroup = void (*)(httplib::Server&, SimulatorState&);

// Adds a group under a name (groups are installed in name order). Returns true, so it can
// initialise a static.
bool addEndpointGroup(const char* name, EndpointGroup group);

struct NamedEndpointGroup {
    std::string name;
    EndpointGroup group;
};
std::vector<NamedEndpointGroup> endpointGroups();

// A query or form parameter as a number; `fallback` when it is missing or not a number.
int intParam(const httplib::Request& req, const char* name, int fallback);
// A query or form parameter; the empty text when it is missing.
std::string textParam(const httplib::Request& req, const char* name);

// "http://" + the request's Host header (the address the client used).
std::string requestOrigin(const httplib::Request& req);

}  // namespace korvalo::sim

#define KORVALO_SIMULATOR_GROUP(function)                \
    [[maybe_unused]] static const bool function##Added = \
        ::korvalo::sim::addEndpointGroup(#function, function)
