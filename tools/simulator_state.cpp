/*
 * Holds the state that the server threads and the test share. The request log, switches, session
 * cookies and tokens sit under mutex_, and every accessor returns copies, so callers never hold
 * the lock. Stop signalling uses its own stopMutex_ and condition variable, so a handler sleeping
 * out a delay never blocks the other accessors.
 */
#include "tools/simulator_state.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace korvalo::sim {

namespace {

// Sizes are compared first; the unsigned char cast keeps tolower defined for bytes above 127.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Scans in arrival order, so a repeated header yields its first value; an absent header and an
// empty one both give "".
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalIgnoringCase(n, name)) return v;
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalIgnoringCase(h.first, name); });
}

void SimulatorState::record(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> SimulatorState::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Scans from the end to find the newest entry; path excludes the query, so "/echo?a=1" matches
// "/echo".
std::optional<RecordedRequest> SimulatorState::lastRequest(std::string_view path) const {
    std::lock_guard lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

std::size_t SimulatorState::requestCount(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(requests_.begin(), requests_.end(),
                                     [&](const RecordedRequest& r) { return r.path == path; }));
}

void SimulatorState::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void SimulatorState::setSwitches(const ReplySwitches& switches) {
    std::lock_guard lock(mutex_);
    switches_ = switches;
}

ReplySwitches SimulatorState::switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
}

// Takes a copy of the switches so the lock is not held during the delay. The order is delay, then
// errorStatus, then emptyBody: with delayMs 100 and errorStatus 500 it waits 100 ms and replies
// 500. A stop during the delay replies 503 with no body.
bool SimulatorState::replyBySwitches(httplib::Response& res) {
    const ReplySwitches s = switches();
    if (s.delayMs > 0 && !sleepUnlessStopping(s.delayMs)) {
        res.status = 503;
        return true;
    }
    if (s.errorStatus != 0) {
        res.status = s.errorStatus;
        res.set_content("simulated error", "text/plain");
        return true;
    }
    if (s.emptyBody) {
        res.status = 200;
        res.set_content("", "text/html");
        return true;
    }
    return false;
}

// With a 10-byte body and largeBodyBytes 16, it appends 6 blanks. A body already at or above the
// target, or the default target 0, is left unchanged.
void SimulatorState::padBody(std::string& body) const {
    const std::size_t target = switches().largeBodyBytes;
    if (body.size() < target) body.append(target - body.size(), ' ');
}

void SimulatorState::addSessionCookie(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    sessionCookies_.emplace_back(std::move(name), std::move(value));
}

std::vector<std::pair<std::string, std::string>> SimulatorState::sessionCookies() const {
    std::lock_guard lock(mutex_);
    return sessionCookies_;
}

// Splits on ';' and trims only spaces, all before locking. Each stored cookie must appear exactly
// as name=value, and order and extra cookies do not matter. For example, "a=1; b=2" holds the
// session {a=1, b=2}, but "a=1;b=3" does not.
bool SimulatorState::cookieHeaderHasSession(std::string_view cookieHeader) const {
    // The items of the header, trimmed.
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // Running to size inclusive reads the piece after the last ';'; an empty header yields one
    // empty item, which is dropped.
    while (start <= cookieHeader.size()) {
        std::size_t end = cookieHeader.find(';', start);
        if (end == std::string_view::npos) end = cookieHeader.size();
        std::string_view item = cookieHeader.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    std::lock_guard lock(mutex_);
    // No stored cookies means no session, so any header fails.
    if (sessionCookies_.empty()) return false;
    for (const auto& [name, value] : sessionCookies_) {
        const std::string wanted = name + "=" + value;
        if (std::find(items.begin(), items.end(), wanted) == items.end()) return false;
    }
    return true;
}

void SimulatorState::addToken(std::string token) {
    std::lock_guard lock(mutex_);
    tokens_.insert(std::move(token));
}

// The set's transparent comparator lets the string_view be looked up without building a string.
bool SimulatorState::isValidToken(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return tokens_.find(token) != tokens_.end();
}

void SimulatorState::clearSession() {
    std::lock_guard lock(mutex_);
    sessionCookies_.clear();
    tokens_.clear();
}

// The wait's predicate returns true once stopping, so this returns false then, and returns false
// at once if stopping was already set.
bool SimulatorState::sleepUnlessStopping(int ms) const {
    std::unique_lock lock(stopMutex_);
    return !stopChanged_.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return stopping_.load(); });
}

// The flag changes under stopMutex_, so a waiter between checking the predicate and sleeping
// cannot miss the notify.
void SimulatorState::setStopping(bool stopping) {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = stopping;
    }
    stopChanged_.notify_all();
}

}  // namespace korvalo::sim
