#pragma once
// Host-to-page events. A page subscribes with window.__QUORVEL_HOST__.listen(name, handler).
// Callable from any thread: delivery is posted to the main thread.
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::platform {

// To the window with this label, when it exists; nothing otherwise.
void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);

// To every open window.
void emit_all(const std::string& event, const nlohmann::json& payload);

}  // namespace quorvel::platform
