/*
 * Hands out the one shared control block, built on the first call.
 */
#include "queries/run_control.h"

namespace korvalo {

QueryRunControl& queryRunControl() {
    static QueryRunControl control;
    return control;
}

}  // namespace korvalo
