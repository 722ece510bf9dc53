#pragma once
// Hands a web address to the user's default application (the system browser). Never goes
// through a shell. Callable from any thread.
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

Status open_url(const std::string& url);

}  // namespace quorvel::platform
