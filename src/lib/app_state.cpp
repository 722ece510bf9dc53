/*
 * Holds the process's one AppState, created on the first call.
 */
#include "lib/app_state.hpp"

namespace quorvel::lib {

AppState& app_state() {
    static AppState states;
    return states;
}

}  // namespace quorvel::lib
