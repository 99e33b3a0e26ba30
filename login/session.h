// Access to the session token and cookie. Both are read and written only under the session
// lock; a job holds it for the whole of one request that passes the cookie, so two requests
// never rewrite the cookie at once and a login never replaces it under a running request.
#pragma once

#include <mutex>
#include <utility>

#include "app/shared_state.h"

namespace korvalo {

// Runs f(token, cookie) under the session lock and returns its result. f must not wait for
// the window thread (the login completion takes the same lock there).
template <class F>
decltype(auto) withSession(F&& f) {
    SharedState& s = sharedState();
    std::lock_guard guard(s.sessionLock);
    return std::forward<F>(f)(std::as_const(s.sessionToken), s.sessionCookie);
}

}  // namespace korvalo
