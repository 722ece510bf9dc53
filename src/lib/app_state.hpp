#pragma once
// Managed states: one shared object per type, registered once at start, reached by type
// from any thread afterwards. Each state guards its own contents.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace quorvel::lib {

class AppState {
public:
    // Registers an empty T. Registering a type twice is a programming error that stops
    // the process.
    template <class T>
    T& manage() {
        std::lock_guard lock(lock_);
        auto [slot, added] = states_.try_emplace(std::type_index(typeid(T)));
        if (!added) {
            std::fprintf(stderr, "state for type '%s' is already being managed\n", typeid(T).name());
            std::abort();
        }
        auto made = std::make_shared<T>();
        slot->second = made;
        return *made;
    }

    // The registered T, or null when none was registered.
    template <class T>
    T* get() {
        std::lock_guard lock(lock_);
        auto found = states_.find(std::type_index(typeid(T)));
        return found == states_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    std::mutex lock_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// The application's one set of managed states.
AppState& app_state();

}  // namespace quorvel::lib
