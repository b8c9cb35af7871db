#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.hpp"

namespace okurova::service {

struct Student {
  std::string id, full_name, grade_band;
  int grade_level = 6;
  std::optional<std::int64_t> initial_wpm, target_wpm, training_wpm_cap;
  std::int64_t updated_at = 0;
  std::string pin_hash;  // never leaves the service
  nlohmann::json profile() const;  // the fields the app copies
};

struct Grant {
  std::string student_id, device_id;
  std::optional<std::int64_t> revoked_at;
};

struct BundleIn {
  std::string idempotency_key, session_kind, completed_at, body;
  std::int64_t program_day = 1, completed_ms = 0;
  bool time_only = false;
  const nlohmann::json* parsed = nullptr;  // the body as already parsed, when at hand
};

struct StoredBundle {
  std::string idempotency_key, session_kind, body;
  std::int64_t program_day = 1, completed_ms = 0;
};

struct Assignment {
  std::string id, student_id, due_date, mode;
  std::int64_t revision = 1, updated_at = 0;
  nlohmann::json activities = nlohmann::json::array();
  nlohmann::json settings = nlohmann::json::object();
  std::vector<std::string> completed;  // codes done in the current revision
};

struct ConflictError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A student's stored work would grow past the quota; nothing of the batch was stored.
struct QuotaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ProgressSummary;

// Every read and write of the service's data, written once for both databases.
class Repo {
 public:
  explicit Repo(Database& db) : db_(db) {}
  Database& db() { return db_; }

  void migrate();

  Student add_student(Student s, std::int64_t now);  // throws ConflictError for a taken name
  std::optional<Student> student_by_name_key(const std::string& key);
  std::optional<Student> student_by_id(const std::string& id);
  std::vector<Student> students();
  void set_pin(const std::string& id, const std::string& hash, std::int64_t now, bool revoke_grants);
  void update_targets(const Student& s, std::int64_t now);

  // Wrong PINs per name, counted over a sliding window, and the lock they lead to.
  std::int64_t locked_until(const std::string& key);
  std::int64_t failures_within(const std::string& key, std::int64_t now, std::int64_t window_ms);
  // One wrong PIN on record, and the name locked until lock_until when that is set.
  void record_failure(const std::string& id, const std::string& key, std::int64_t now, std::int64_t lock_until = 0);
  void lock_name(const std::string& key, std::int64_t until);
  void clear_attempts(const std::string& key);  // after a right PIN
  void prune_attempts(std::int64_t now, std::int64_t window_ms);

  // A new grant for a signed-in student; the name's wrong-PIN record goes in the same step.
  void add_grant(const std::string& token_hash, const std::string& student_id, const std::string& device_id,
                 std::int64_t now, const std::string& clear_name_key = {});
  std::optional<Grant> grant(const std::string& token_hash);

  struct StoreResult { int created = 0, updated = 0; };
  // quota_bytes: the most a student's stored bundle bodies may take (0: no limit); a batch
  // that would grow them past it throws QuotaError. A batch that does not grow them (a
  // repeat) is always taken.
  StoreResult store_bundles(const std::string& student_id, const std::string& device_id,
                            const std::vector<BundleIn>& bundles, std::int64_t now, std::int64_t quota_bytes = 0);
  // Ordered as cloud_progress reads them: completion time, then key byte by byte.
  std::vector<StoredBundle> progress_bundles(const std::string& student_id);
  // What a sign-in restores: the kept summary, or (not built yet) the full reading.
  nlohmann::json cloud_progress(const std::string& student_id);
  std::int64_t bundle_count(const std::string& student_id);

  Assignment set_assignment(const std::string& student_id, const std::string& due_date, const std::string& mode,
                            const nlohmann::json& activities, const nlohmann::json& settings, std::int64_t now);
  bool remove_assignment(const std::string& id);
  std::vector<Assignment> assignments(const std::string& student_id, const std::string& from_day);
  std::optional<Assignment> assignment(const std::string& id);
  void record_completion(const Assignment& a, const std::string& code, const std::string& completed_at,
                         const std::string& device_id, std::int64_t now);

 private:
  void fill_completed(Assignment& a);
  void rebuild_summary(const std::string& student_id, std::int64_t now);
  void merge_summary(const std::string& student_id, const ProgressSummary& batch);
  Database& db_;
};

}  // namespace okurova::service
