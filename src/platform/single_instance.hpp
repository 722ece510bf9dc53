#pragma once
// One running program per user and data folder. The page's storage belongs to the loopback
// origin that the first start bound; a second program beside it would bind another port, see
// another origin and none of the writer's storage. So a second start hands over to the first
// (which brings its window forward) and ends.
#include <functional>
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

enum class Instance {
    First,   // this process runs the program; `on_second_start` will be called for later starts
    Handed,  // a running instance took over: end this process
};

// Main thread, before the event loop runs and before anything binds a port. `key` names the
// data this instance owns (its data folder); `on_second_start` runs on the main thread.
// A failure (an instance that holds the data but does not answer) names what happened; the
// program should then not run, as it would split the data.
Result<Instance> claim_single_instance(const std::string& key, std::function<void()> on_second_start);

}  // namespace quorvel::platform
