// The session the login leaves behind: the platform's token and cookie, process-wide, owned
// here by the login. Both are read and written only under the session lock; a job holds it for
// the whole of one request that passes the cookie, so two requests never rewrite the cookie at
// once and a login never replaces it under a running request.
#pragma once

#include <mutex>
#include <utility>

#include "text/text.h"

namespace korvalo {

struct SessionState {
    // Held around every request that passes the session cookie and around a login's
    // replacement of token and cookie.
    std::mutex sessionLock;
    Text sessionToken;
    Text sessionCookie;
};

// The single session of the program, alive for the whole run.
SessionState& sessionState();

// Runs f(token, cookie) under the session lock and returns its result. f must not wait for
// the window thread (the login completion takes the same lock there).
template <class F>
decltype(auto) withSession(F&& f) {
    SessionState& s = sessionState();
    std::lock_guard guard(s.sessionLock);
    return std::forward<F>(f)(std::as_const(s.sessionToken), s.sessionCookie);
}

}  // namespace korvalo
