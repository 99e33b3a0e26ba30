/*
 * Keeps the process-wide list of endpoint groups behind a mutex, plus small helpers that handlers
 * use to read parameters and the request's origin. The registration macro runs during static
 * initialisation, so the registry is a function-local static that is built on first use, whatever
 * order other statics start in.
 */
#include "tools/endpoint_groups.h"

#include <algorithm>
#include <mutex>

namespace korvalo::sim {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<NamedEndpointGroup> groups;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

bool addEndpointGroup(const char* name, EndpointGroup group) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.groups.push_back({name, group});
    // Sorting after each addition keeps the list in name order, whatever order the translation
    // units register in.
    std::sort(r.groups.begin(), r.groups.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return true;
}

std::vector<NamedEndpointGroup> endpointGroups() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.groups;
}

int intParam(const httplib::Request& req, const char* name, int fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

std::string textParam(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string requestOrigin(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    if (host.empty()) host = req.local_addr + ":" + std::to_string(req.local_port);
    return "http://" + host;
}

}  // namespace korvalo::sim
