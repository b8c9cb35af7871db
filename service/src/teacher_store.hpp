#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.hpp"
#include "repo.hpp"

namespace okurova::service {

struct Teacher {
  std::string id, full_name;
  std::string password_hash;  // never leaves the service
};

struct TeacherSession {
  std::string teacher_id, full_name;
  std::int64_t created_at = 0, last_seen = 0;
};

// Teacher accounts, their console sessions and which students each one owns. Kept apart
// from the student tables' own migrations: it has its own version list, so the student
// schema can move on without these steps being renumbered.
class TeacherStore {
 public:
  explicit TeacherStore(Database& db) : db_(db) {}

  void migrate();

  Teacher add_teacher(Teacher t, std::int64_t now);  // throws ConflictError for a taken name
  std::optional<Teacher> teacher_by_name_key(const std::string& key);
  std::optional<Teacher> teacher_by_id(const std::string& id);
  std::vector<Teacher> teachers();
  void set_password(const std::string& id, const std::string& hash, std::int64_t now);  // ends its sessions
  // The teacher's students stay, without an owner; their work is kept.
  bool remove_teacher(const std::string& id);
  std::int64_t student_count(const std::string& teacher_id);

  // Ownership. A student without an owner is seen by no teacher until one is given.
  std::int64_t adopt_unowned(const std::string& teacher_id);
  void set_owner(const std::string& student_id, const std::string& teacher_id);
  std::optional<std::string> owner_of(const std::string& student_id);
  // The student only when this teacher owns it.
  std::optional<Student> owned_student(const std::string& teacher_id, const std::string& student_id);
  std::vector<Student> owned_students(const std::string& teacher_id);

  // Sessions, stored as the hash of their cookie value.
  void add_session(const std::string& token_hash, const std::string& teacher_id, std::int64_t now);
  // The live session; touches it (sliding idle time) and drops it once expired.
  std::optional<TeacherSession> session(const std::string& token_hash, std::int64_t now, std::int64_t idle_ms,
                                        std::int64_t max_ms);
  void end_session(const std::string& token_hash);
  // Drops expired sessions and wrong passwords that have left their window.
  void prune(std::int64_t now, std::int64_t idle_ms, std::int64_t max_ms, std::int64_t window_ms);

  // Wrong passwords per name over a sliding window, recorded before the check (like the
  // students' PINs), and the lock they lead to.
  std::int64_t locked_until(const std::string& key);
  std::int64_t reserve_attempt(const std::string& key, const std::string& id, std::int64_t now, std::int64_t window_ms);
  void drop_attempt(const std::string& id);
  void lock_name(const std::string& key, std::int64_t until);
  void clear_attempts(const std::string& key);

  // The latest upload time of each of the teacher's students (ms), for the class list.
  std::vector<std::pair<std::string, std::int64_t>> last_uploads(const std::string& teacher_id);

 private:
  Database& db_;
};

}  // namespace okurova::service
