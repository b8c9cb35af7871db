/*
 * Keeps teacher accounts, their sessions, their failed logins and the ownership of students in SQL
 * tables. migrate() has to run before the other methods, and the students table must exist before
 * it, because it adds the teacher_id column there that all ownership queries rely on. Sessions
 * hang on a teacher's id, while login failures and locks hang on the name key, so they can be
 * recorded for a name that has no account. Times are milliseconds handed in by the caller, except
 * for the migration stamps. Changes that must hold together run in one transaction.
 */
#include "teacher_store.hpp"

#include "util.hpp"

namespace okurova::service {

namespace {

// Each entry moves the teacher schema one version up; shipped entries are never edited.
const std::vector<std::vector<const char*>> kTeacherMigrations = {
    {
        R"(CREATE TABLE teachers (
             id TEXT PRIMARY KEY,
             full_name TEXT NOT NULL,
             name_key TEXT NOT NULL UNIQUE,
             password_hash TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE teacher_sessions (
             token_hash TEXT PRIMARY KEY,
             teacher_id TEXT NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,
             created_at BIGINT NOT NULL,
             last_seen BIGINT NOT NULL))",
        "CREATE INDEX teacher_sessions_teacher ON teacher_sessions(teacher_id)",
        R"(CREATE TABLE teacher_login_failures (
             id TEXT PRIMARY KEY,
             name_key TEXT NOT NULL,
             at BIGINT NOT NULL))",
        "CREATE INDEX teacher_login_failures_name ON teacher_login_failures(name_key, at)",
        R"(CREATE TABLE teacher_login_locks (
             name_key TEXT PRIMARY KEY,
             locked_until BIGINT NOT NULL))",
        // Existing students keep working for the app; they get an owner with
        // `admin teacher add --owns-unassigned` or `admin teacher assign`.
        "ALTER TABLE students ADD COLUMN teacher_id TEXT REFERENCES teachers(id) ON DELETE SET NULL",
        "CREATE INDEX students_teacher ON students(teacher_id)",
    },
};

// student_from reads these columns by position, so a change of order or number here needs the same
// change there. The queries that use the list must alias students as s.
const char* kColumns =
    "s.id, s.full_name, s.grade_band, s.grade_level, s.initial_wpm, s.target_wpm, s.training_wpm_cap, s.updated_at, "
    "s.pin_hash";

Student student_from(const Row& r) {
  Student s;
  s.id = r.text(0);
  s.full_name = r.text(1);
  s.grade_band = r.text(2);
  s.grade_level = static_cast<int>(r.integer(3));
  s.initial_wpm = r.opt_integer(4);
  s.target_wpm = r.opt_integer(5);
  s.training_wpm_cap = r.opt_integer(6);
  s.updated_at = r.integer(7);
  s.pin_hash = r.text(8);
  return s;
}

// Fills the struct by position: the query must select id, full_name and password_hash in this
// order.
Teacher teacher_from(const Row& r) { return {r.text(0), r.text(1), r.text(2)}; }

}  // namespace

// Brings the schema up to the end of kTeacherMigrations inside one transaction. With one entry and
// an empty version table, the loop runs entry 0 and records version 1; the next start reads 1 and
// has nothing to do.
void TeacherStore::migrate() {
  in_transaction(db_, [&] {
    // Taken before the version is read, so two services starting together cannot both run the same
    // step. PostgreSQL releases this lock when the transaction ends.
    if (db_.dialect() == "postgres") db_.query("SELECT pg_advisory_xact_lock(7270312)");
    db_.exec("CREATE TABLE IF NOT EXISTS teacher_schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto rows = db_.query("SELECT MAX(version) FROM teacher_schema_migrations");
    // MAX over an empty table gives one row holding NULL, which means version 0.
    int version = rows.empty() || rows[0].is_null(0) ? 0 : static_cast<int>(rows[0].integer(0));
    // A stored version beyond the list, such as 2 with one entry here, stops the start instead of
    // letting this code work on tables it does not know.
    if (version > static_cast<int>(kTeacherMigrations.size())) {
      throw DbError("the database was written by a newer service (teacher schema " + std::to_string(version) + ")");
    }
    for (; version < static_cast<int>(kTeacherMigrations.size()); ++version) {
      for (const char* sql : kTeacherMigrations[static_cast<std::size_t>(version)]) db_.exec(sql);
      db_.exec("INSERT INTO teacher_schema_migrations (version, applied_at) VALUES ($1, $2)",
               {static_cast<std::int64_t>(version + 1), now_ms()});
    }
  });
}

// Cleans the name again here, so callers need not have done it, and returns the teacher with the
// name as stored. The lookup gives a clear ConflictError; the UNIQUE constraint on name_key stands
// behind it.
Teacher TeacherStore::add_teacher(Teacher t, std::int64_t now) {
  return in_transaction(db_, [&] {
    t.full_name = collapse_spaces(nfc(t.full_name));
    const std::string key = name_key(t.full_name);
    if (!db_.query("SELECT id FROM teachers WHERE name_key = $1", {key}).empty()) throw ConflictError("teacher name taken");
    db_.exec("INSERT INTO teachers (id, full_name, name_key, password_hash, created_at, updated_at) "
             "VALUES ($1, $2, $3, $4, $5, $5)",
             {t.id, t.full_name, key, t.password_hash, now});
    return t;
  });
}

std::optional<Teacher> TeacherStore::teacher_by_name_key(const std::string& key) {
  auto rows = db_.query("SELECT id, full_name, password_hash FROM teachers WHERE name_key = $1", {key});
  if (rows.empty()) return std::nullopt;
  return teacher_from(rows[0]);
}

std::optional<Teacher> TeacherStore::teacher_by_id(const std::string& id) {
  auto rows = db_.query("SELECT id, full_name, password_hash FROM teachers WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return teacher_from(rows[0]);
}

std::vector<Teacher> TeacherStore::teachers() {
  std::vector<Teacher> out;
  for (const Row& r : db_.query("SELECT id, full_name, password_hash FROM teachers ORDER BY name_key")) out.push_back(teacher_from(r));
  return out;
}

// One transaction for both statements, so the new password is never in force while sessions opened
// with the old one remain. An unknown id changes nothing and raises no error here.
void TeacherStore::set_password(const std::string& id, const std::string& hash, std::int64_t now) {
  in_transaction(db_, [&] {
    db_.exec("UPDATE teachers SET password_hash = $1, updated_at = $2 WHERE id = $3", {hash, now, id});
    db_.exec("DELETE FROM teacher_sessions WHERE teacher_id = $1", {id});
  });
}

bool TeacherStore::remove_teacher(const std::string& id) {
  return in_transaction(db_, [&] {
    // Explicit, so the students keep their work on a database without foreign keys enforced.
    db_.exec("UPDATE students SET teacher_id = NULL WHERE teacher_id = $1", {id});
    // Deleted by hand for the same reason as above: ON DELETE CASCADE does nothing where foreign
    // keys are not enforced. The teacher's row goes last, when nothing refers to it any more.
    db_.exec("DELETE FROM teacher_sessions WHERE teacher_id = $1", {id});
    return db_.exec("DELETE FROM teachers WHERE id = $1", {id}) > 0;
  });
}

std::int64_t TeacherStore::student_count(const std::string& teacher_id) {
  auto rows = db_.query("SELECT COUNT(*) FROM students WHERE teacher_id = $1", {teacher_id});
  return rows.empty() ? 0 : rows[0].integer(0);
}

// Touches only students without an owner, so it never takes one from another teacher. Returns how
// many were given.
std::int64_t TeacherStore::adopt_unowned(const std::string& teacher_id) {
  return db_.exec("UPDATE students SET teacher_id = $1 WHERE teacher_id IS NULL", {teacher_id});
}

// Unlike adopt_unowned, this replaces whatever owner the student had.
void TeacherStore::set_owner(const std::string& student_id, const std::string& teacher_id) {
  db_.exec("UPDATE students SET teacher_id = $1 WHERE id = $2", {teacher_id, student_id});
}

std::optional<std::string> TeacherStore::owner_of(const std::string& student_id) {
  auto rows = db_.query("SELECT teacher_id FROM students WHERE id = $1", {student_id});
  if (rows.empty()) return std::nullopt;
  return rows[0].opt_text(0);
}

// Ownership is part of the query, so another teacher's student and an id that does not exist give
// the same empty result.
std::optional<Student> TeacherStore::owned_student(const std::string& teacher_id, const std::string& student_id) {
  auto rows = db_.query(std::string("SELECT ") + kColumns + " FROM students s WHERE s.id = $1 AND s.teacher_id = $2",
                        {student_id, teacher_id});
  if (rows.empty()) return std::nullopt;
  return student_from(rows[0]);
}

std::vector<Student> TeacherStore::owned_students(const std::string& teacher_id) {
  std::vector<Student> out;
  for (const Row& r : db_.query(std::string("SELECT ") + kColumns + " FROM students s WHERE s.teacher_id = $1 ORDER BY s.name_key",
                                {teacher_id})) {
    out.push_back(student_from(r));
  }
  return out;
}

void TeacherStore::add_session(const std::string& token_hash, const std::string& teacher_id, std::int64_t now) {
  db_.exec("INSERT INTO teacher_sessions (token_hash, teacher_id, created_at, last_seen) VALUES ($1, $2, $3, $3)",
           {token_hash, teacher_id, now});
}

// The join means a session without its teacher's row is not found. Touching moves last_seen but
// not created_at, so max_ms ends even a session in constant use.
std::optional<TeacherSession> TeacherStore::session(const std::string& token_hash, std::int64_t now, std::int64_t idle_ms,
                                                    std::int64_t max_ms) {
  auto rows = db_.query("SELECT t.id, t.full_name, s.created_at, s.last_seen FROM teacher_sessions s "
                        "JOIN teachers t ON t.id = s.teacher_id WHERE s.token_hash = $1",
                        {token_hash});
  if (rows.empty()) return std::nullopt;
  TeacherSession s{rows[0].text(0), rows[0].text(1), rows[0].integer(2), rows[0].integer(3)};
  // Both limits are reached at equality. The stored last_seen can lag behind the last request:
  // after one at 50000 that was not written over a stored 0, an idle_ms of 600000 still ends the
  // session at 600000. For the idle time to slide at all, idle_ms must be above the 60000 used
  // below.
  if (now - s.last_seen >= idle_ms || now - s.created_at >= max_ms) {
    end_session(token_hash);
    return std::nullopt;
  }
  // Touched at most once a minute: reading a page should not turn into a write each time.
  if (now - s.last_seen > 60000) db_.exec("UPDATE teacher_sessions SET last_seen = $1 WHERE token_hash = $2", {now, token_hash});
  // The caller sees the current time even when the write was skipped.
  s.last_seen = now;
  return s;
}

void TeacherStore::end_session(const std::string& token_hash) {
  db_.exec("DELETE FROM teacher_sessions WHERE token_hash = $1", {token_hash});
}

// Uses the same bounds as the reads: a session dropped here would be refused by session(), and a
// failure dropped here is outside the window reserve_attempt counts.
void TeacherStore::prune(std::int64_t now, std::int64_t idle_ms, std::int64_t max_ms, std::int64_t window_ms) {
  db_.exec("DELETE FROM teacher_sessions WHERE last_seen <= $1 OR created_at <= $2", {now - idle_ms, now - max_ms});
  db_.exec("DELETE FROM teacher_login_failures WHERE at <= $1", {now - window_ms});
  db_.exec("DELETE FROM teacher_login_locks WHERE locked_until <= $1", {now});
}

// Returns 0 for a name without a lock. A lock that has run out stays until prune or
// clear_attempts, so compare the result with the current time.
std::int64_t TeacherStore::locked_until(const std::string& key) {
  auto rows = db_.query("SELECT locked_until FROM teacher_login_locks WHERE name_key = $1", {key});
  return rows.empty() ? 0 : rows[0].integer(0);
}

// Inserts first and counts afterwards, so the result includes this attempt: with two failures in
// the window it returns 3. The row stays as a failure unless drop_attempt is called with the same
// id.
std::int64_t TeacherStore::reserve_attempt(const std::string& key, const std::string& id, std::int64_t now,
                                           std::int64_t window_ms) {
  db_.exec("INSERT INTO teacher_login_failures (id, name_key, at) VALUES ($1, $2, $3)", {id, key, now});
  auto rows = db_.query("SELECT COUNT(*) FROM teacher_login_failures WHERE name_key = $1 AND at > $2", {key, now - window_ms});
  return rows.empty() ? 1 : rows[0].integer(0);
}

void TeacherStore::drop_attempt(const std::string& id) { db_.exec("DELETE FROM teacher_login_failures WHERE id = $1", {id}); }

// A lock can only grow longer. With 5000 stored, a call with 3000 leaves it alone and one with
// 8000 replaces it.
void TeacherStore::lock_name(const std::string& key, std::int64_t until) {
  db_.exec("INSERT INTO teacher_login_locks (name_key, locked_until) VALUES ($1, $2) "
           "ON CONFLICT (name_key) DO UPDATE SET locked_until = excluded.locked_until "
           "WHERE teacher_login_locks.locked_until < excluded.locked_until",
           {key, until});
}

// Both tables are cleared, since failures left behind would count towards the next lock.
void TeacherStore::clear_attempts(const std::string& key) {
  db_.exec("DELETE FROM teacher_login_failures WHERE name_key = $1", {key});
  db_.exec("DELETE FROM teacher_login_locks WHERE name_key = $1", {key});
}

// The inner join leaves out students with no bundles, so a caller must treat a missing id as no
// upload yet.
std::vector<std::pair<std::string, std::int64_t>> TeacherStore::last_uploads(const std::string& teacher_id) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const Row& r : db_.query("SELECT b.student_id, MAX(b.completed_ms) FROM bundles b JOIN students s ON s.id = b.student_id "
                                "WHERE s.teacher_id = $1 GROUP BY b.student_id",
                                {teacher_id})) {
    out.emplace_back(r.text(0), r.integer(1));
  }
  return out;
}

}  // namespace okurova::service
