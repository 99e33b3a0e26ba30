/*
 * Hands out the single SharedState, built on first call.
 */
#include "app/shared_state.h"

namespace korvalo {

SharedState& sharedState() {
    static SharedState state;
    return state;
}

}  // namespace korvalo
