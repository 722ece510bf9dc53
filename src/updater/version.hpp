#pragma once
// Release versions as semantic versions: MAJOR.MINOR.PATCH with an optional pre-release
// ("-beta.2") and build metadata ("+linux"), nothing more and nothing less. A release is newer
// only by the precedence rules of semantic versioning; build metadata never makes it newer.
#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvel::updater {

struct Version {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
    std::string text;                     // as written

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// "0.2.0", "1.0.0-rc.1+build.5". Refuses "1.0", "v0.2.0", leading zeros, empty identifiers.
Result<Version> parse_version(std::string_view text);

}  // namespace quorvel::updater
