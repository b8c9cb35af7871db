#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace okurova::updates {

// MAJOR.MINOR.PATCH[-prerelease][+build], ordered by the semantic-versioning rules:
// build metadata does not count, a pre-release sorts before its release.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers

  static std::optional<SemVer> parse(std::string_view text);
};

// <0, 0 or >0.
int compare(const SemVer& a, const SemVer& b);

}  // namespace okurova::updates
