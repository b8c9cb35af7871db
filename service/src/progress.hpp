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

// cloud_progress kept current as bundles arrive. It holds, per programme day, the bundle
// that stands for it; per title, where it first occurs; and the latest baseline, each with
// its place in the order cloud_progress reads bundles in (completion time, then key). One
// more bundle, or a batch of them, wherever it falls in that order, updates it entry by
// entry without reading the others (`merge`, and the same rules where it is stored), and
// `answer` is exactly what cloud_progress gives over all of them. A bundle that replaces
// another under the same key cannot be taken out again: the owner builds it anew then.
struct ProgressSummary {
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
  // The baseline's place: its own time, then the bundle's place with the activity's index.
  struct Baseline {
    std::int64_t ms = 0;
    Place at;
    nlohmann::json value;
  };
  std::map<std::pair<std::string, std::int64_t>, Day> days;  // (session kind, programme day)
  std::map<std::string, Place> titles;
  std::optional<Baseline> baseline;

  // Which of two entries for the same day, title or baseline stands.
  static bool replaces(const Day& newer, const Day& old);
  static bool replaces(const Place& title_at, const Place& old);
  static bool replaces(const Baseline& newer, const Baseline& old);

  static ProgressSummary of(const std::vector<StoredBundle>& bundles);
  // body: the parsed bundle (sb.body is parsed when it is null).
  void add(const StoredBundle& sb, const nlohmann::json* body = nullptr);
  void merge(const ProgressSummary& other);
  nlohmann::json answer() const;
};

// Comprehension as a whole percent; values up to 1 are fractions.
std::optional<int> normalize_comp(const nlohmann::json& v);

}  // namespace okurova::service
