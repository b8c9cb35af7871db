#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "repo.hpp"

namespace okurova::service {

struct BundleProblem {
  std::string field;   // the offending field, e.g. "programDay" or "activities[2].completedAt"
  std::string reason;  // Turkish, short
};

// Checks one upload bundle; nothing when it may be stored.
std::optional<BundleProblem> check_bundle(const nlohmann::json& bundle);

// The stored form of a checked bundle.
BundleIn to_stored(const nlohmann::json& bundle);

// What a device restores at sign-in, derived from everything the student uploaded.
nlohmann::json cloud_progress(const std::vector<StoredBundle>& bundles);

// Comprehension as a whole percent; values up to 1 are fractions.
std::optional<int> normalize_comp(const nlohmann::json& v);

}  // namespace okurova::service
