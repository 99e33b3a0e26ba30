/*
 * Keeps the program's single session in a function-local static, created on first use.
 */
#include "login/session.h"

namespace korvalo {

SessionState& sessionState() {
    static SessionState state;
    return state;
}

}  // namespace korvalo
