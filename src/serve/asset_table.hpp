#pragma once
// A read-only tree of files compiled into the executable (see tools/embed_assets).
// Paths are relative to the tree's root and use "/" between components.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::serve {

struct Asset {
    std::string_view path;
    const unsigned char* data;
    std::size_t size;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

class AssetTable {
public:
    explicit AssetTable(std::span<const Asset> entries) : entries_(entries) {}

    // Exact, case-sensitive match of a file's path; folders are not entries.
    std::optional<Asset> file(std::string_view path) const {
        for (const Asset& entry : entries_) {
            if (entry.data != nullptr && entry.path == path) return entry;
        }
        return std::nullopt;
    }

    std::span<const Asset> entries() const { return entries_; }

private:
    std::span<const Asset> entries_;
};

// The built web user interface; defined only in the executable.
AssetTable web_assets();
// The files of config/ (identity, policies, capability).
AssetTable config_assets();

}  // namespace quorvel::serve
