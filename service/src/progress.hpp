#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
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

// cloud_progress kept current as bundles arrive. The state holds, per programme day, the
// bundle that stands for it; per title, where it first occurs; and the latest baseline,
// each with its place in the order cloud_progress reads bundles in (completion time, then
// key). One more bundle, wherever it falls in that order, updates the state without
// reading the others, and `answer` is exactly what cloud_progress gives over all of them.
// A bundle that replaces another under the same key cannot be taken out again: the owner
// builds the state anew from the stored bundles then.
class ProgressSummary {
 public:
  static ProgressSummary of(const std::vector<StoredBundle>& bundles);
  // Nothing for a state that is empty or unreadable (the caller builds it anew).
  static std::optional<ProgressSummary> parse(std::string_view state);
  std::string state() const;
  // body: the parsed bundle (sb.body is parsed when it is null).
  void add(const StoredBundle& sb, const nlohmann::json* body = nullptr);
  nlohmann::json answer() const;

 private:
  struct Place {
    std::int64_t ms = 0;
    std::string key;
    std::int64_t sub = 0;
    auto operator<=>(const Place&) const = default;
  };
  struct Day {
    std::int64_t ms = 0;
    std::string key;
    nlohmann::json measurement;
    nlohmann::json readings = nlohmann::json::array();
  };
  std::set<std::int64_t> main_days_, maintenance_days_;
  std::map<std::pair<std::string, std::int64_t>, Day> days_;
  std::map<std::string, Place> titles_;
  // The baseline's place: its own time, then the bundle's order, then the activity's.
  std::optional<std::pair<std::pair<std::int64_t, Place>, nlohmann::json>> baseline_;
};

// Comprehension as a whole percent; values up to 1 are fractions.
std::optional<int> normalize_comp(const nlohmann::json& v);

}  // namespace okurova::service
