/*
 * Keeps the service's data in SQL: schema upgrades, students and their PINs, sign-in throttling,
 * device grants, uploaded bundles and homework. migrate must run first, as the other methods
 * expect the tables it creates. Uploads go into bundles and, in the same transaction, into a
 * per-student progress summary, so that cloud_progress can answer from small tables instead of
 * parsing the stored bodies. The summary row ties this together: its body_chars is the quota count
 * and the marker that the entries are complete, and on PostgreSQL the row is the lock that puts
 * one student's uploads in sequence.
 */
#include "repo.hpp"

#include <algorithm>

#include "progress.hpp"
#include "util.hpp"

namespace okurova::service {
using nlohmann::json;

namespace {

// Each entry moves the schema one version up; entries are never edited once shipped,
// a change is a new entry. The SQL is the common ground of SQLite and PostgreSQL.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        R"(CREATE TABLE students (
             id TEXT PRIMARY KEY,
             full_name TEXT NOT NULL,
             name_key TEXT NOT NULL UNIQUE,
             grade_band TEXT NOT NULL,
             grade_level INTEGER NOT NULL,
             initial_wpm INTEGER,
             target_wpm INTEGER,
             training_wpm_cap INTEGER,
             pin_hash TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE grants (
             token_hash TEXT PRIMARY KEY,
             student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,
             device_id TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             revoked_at BIGINT))",
        "CREATE INDEX grants_student ON grants(student_id, device_id)",
        R"(CREATE TABLE login_throttle (
             name_key TEXT PRIMARY KEY,
             failures INTEGER NOT NULL,
             window_start BIGINT NOT NULL,
             locked_until BIGINT NOT NULL))",
        R"(CREATE TABLE bundles (
             student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,
             idempotency_key TEXT NOT NULL,
             session_kind TEXT NOT NULL,
             program_day INTEGER NOT NULL,
             completed_at TEXT NOT NULL,
             completed_ms BIGINT NOT NULL,
             time_only INTEGER NOT NULL,
             body TEXT NOT NULL,
             device_id TEXT NOT NULL,
             received_at BIGINT NOT NULL,
             updated_at BIGINT NOT NULL,
             PRIMARY KEY (student_id, idempotency_key)))",
        "CREATE INDEX bundles_progress ON bundles(student_id, time_only, completed_ms)",
        R"(CREATE TABLE assignments (
             id TEXT PRIMARY KEY,
             student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,
             due_date TEXT NOT NULL,
             revision INTEGER NOT NULL,
             mode TEXT NOT NULL,
             activities TEXT NOT NULL,
             settings TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             updated_at BIGINT NOT NULL,
             UNIQUE (student_id, due_date)))",
        R"(CREATE TABLE homework_completions (
             assignment_id TEXT NOT NULL REFERENCES assignments(id) ON DELETE CASCADE,
             revision INTEGER NOT NULL,
             code TEXT NOT NULL,
             completed_at TEXT NOT NULL,
             device_id TEXT NOT NULL,
             received_at BIGINT NOT NULL,
             PRIMARY KEY (assignment_id, revision, code)))",
    },
    {
        // Wrong PINs one by one, so "5 within 15 minutes" is counted over a sliding
        // window; login_throttle keeps only the lock.
        R"(CREATE TABLE login_failures (
             id TEXT PRIMARY KEY,
             name_key TEXT NOT NULL,
             at BIGINT NOT NULL))",
        "CREATE INDEX login_failures_name ON login_failures(name_key, at)",
    },
    {
        // What a sign-in restores, kept current by every upload (the entries of a
        // ProgressSummary), and the characters of the student's stored bundle bodies, for
        // the quota. A student's entries are complete when the student's summary row holds
        // a count (-1: to be built from the stored bundles).
        R"(CREATE TABLE progress_summaries (
             student_id TEXT PRIMARY KEY REFERENCES students(id) ON DELETE CASCADE,
             body_chars BIGINT NOT NULL,
             updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE progress_days (
             student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,
             session_kind TEXT NOT NULL,
             program_day BIGINT NOT NULL,
             completed_ms BIGINT NOT NULL,
             idempotency_key TEXT NOT NULL,
             entry TEXT NOT NULL,
             PRIMARY KEY (student_id, session_kind, program_day)))",
        R"(CREATE TABLE progress_titles (
             student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,
             title TEXT NOT NULL,
             completed_ms BIGINT NOT NULL,
             idempotency_key TEXT NOT NULL,
             sub BIGINT NOT NULL,
             PRIMARY KEY (student_id, title)))",
        R"(CREATE TABLE progress_baselines (
             student_id TEXT PRIMARY KEY REFERENCES students(id) ON DELETE CASCADE,
             at_ms BIGINT NOT NULL,
             completed_ms BIGINT NOT NULL,
             idempotency_key TEXT NOT NULL,
             sub BIGINT NOT NULL,
             entry TEXT NOT NULL))",
    },
};

// student_from reads these by position, so a column added or moved here needs the matching index
// there.
const char* kStudentColumns =
    "id, full_name, grade_band, grade_level, initial_wpm, target_wpm, training_wpm_cap, updated_at, pin_hash";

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

Value opt(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(nullptr); }

const char* kAssignmentColumns = "id, student_id, due_date, revision, mode, activities, settings, updated_at";

// Reads the columns in the order of kAssignmentColumns. Activities or settings that do not parse
// to the expected type become an empty array or object, so one damaged row does not stop a whole
// list from loading. The completed codes are not part of the row; fill_completed adds them.
Assignment assignment_from(const Row& r) {
  Assignment a;
  a.id = r.text(0);
  a.student_id = r.text(1);
  a.due_date = r.text(2);
  a.revision = r.integer(3);
  a.mode = r.text(4);
  a.activities = json::parse(r.text(5), nullptr, false);
  if (!a.activities.is_array()) a.activities = json::array();
  a.settings = json::parse(r.text(6), nullptr, false);
  if (!a.settings.is_object()) a.settings = json::object();
  a.updated_at = r.integer(7);
  return a;
}

}  // namespace

// The PIN hash is not part of this JSON and must stay out of it. Targets that are not set appear
// as null rather than being dropped.
json Student::profile() const {
  auto nullable = [](const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); };
  return {{"id", id},
          {"fullName", full_name},
          {"gradeBand", grade_band},
          {"gradeLevel", grade_level},
          {"initialWpm", nullable(initial_wpm)},
          {"targetWpm", nullable(target_wpm)},
          {"trainingWpmCap", nullable(training_wpm_cap)},
          {"updatedAt", iso_time(updated_at)}};
}

// Brings the schema to the newest version, then updates data that depends on current code: name
// keys and progress summaries. Everything runs in one transaction. On a database that is already
// current the schema entries are skipped and just those data steps run.
void Repo::migrate() {
  in_transaction(db_, [&] {
    // Two services starting at once against one PostgreSQL database take turns here.
    if (db_.dialect() == "postgres") db_.query("SELECT pg_advisory_xact_lock(7270311)");
    db_.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto rows = db_.query("SELECT MAX(version) FROM schema_migrations");
    // MAX over an empty table gives one row holding null, which means version 0.
    int version = rows.empty() || rows[0].is_null(0) ? 0 : static_cast<int>(rows[0].integer(0));
    if (version > static_cast<int>(kMigrations.size())) {
      throw DbError("the database was written by a newer service (schema " + std::to_string(version) + ")");
    }
    // version is the number of entries already applied and also the index of the next one. A
    // database at 1 runs the entries at index 1 and 2 and records versions 2 and 3; a new one
    // starts at index 0.
    for (; version < static_cast<int>(kMigrations.size()); ++version) {
      for (const char* sql : kMigrations[static_cast<std::size_t>(version)]) db_.exec(sql);
      db_.exec("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
               {static_cast<std::int64_t>(version + 1), now_ms()});
    }
    // Name keys follow the current folding rule (keys written before names were composed
    // would otherwise no longer be found); a key another student already holds stays.
    for (const Row& r : db_.query("SELECT id, full_name, name_key FROM students")) {
      const std::string key = name_key(r.text(1));
      // The lookup sees the changes this loop has already made, so two students whose names fold
      // to the same key cannot both take it, which the UNIQUE constraint would reject.
      if (key == r.text(2) || !db_.query("SELECT id FROM students WHERE name_key = $1", {key}).empty()) continue;
      db_.exec("UPDATE students SET name_key = $1 WHERE id = $2", {key, r.text(0)});
    }
    // Students from before the summaries (or written straight into the database) get
    // theirs now, once, instead of at their first sign-in.
    for (const Row& r : db_.query("SELECT id FROM students WHERE id NOT IN "
                                  "(SELECT student_id FROM progress_summaries WHERE body_chars >= 0)")) {
      // Rows still at -1 are picked up as well as missing ones, because the filter asks for a
      // count of 0 or more.
      rebuild_summary(r.text(0), now_ms());
    }
  });
}

// The name is stored in composed form and looked up by its folded key. Checking first gives a
// clear ConflictError; the UNIQUE constraint on name_key still stands behind it when two requests
// add the same name at once. The caller provides the id and the PIN hash, and gets back the
// student as stored.
Student Repo::add_student(Student s, std::int64_t now) {
  return in_transaction(db_, [&] {
    s.full_name = nfc(s.full_name);
    const std::string key = name_key(s.full_name);
    if (!db_.query("SELECT id FROM students WHERE name_key = $1", {key}).empty()) {
      throw ConflictError("a student with this name exists");
    }
    s.updated_at = now;
    db_.exec(
        "INSERT INTO students (id, full_name, name_key, grade_band, grade_level, initial_wpm, target_wpm, "
        "training_wpm_cap, pin_hash, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $10)",
        {s.id, s.full_name, key, s.grade_band, static_cast<std::int64_t>(s.grade_level), opt(s.initial_wpm),
         opt(s.target_wpm), opt(s.training_wpm_cap), s.pin_hash, now});
    return s;
  });
}

// key has to be folded by name_key already; a plain full name may not match the stored form.
std::optional<Student> Repo::student_by_name_key(const std::string& key) {
  auto rows = db_.query(std::string("SELECT ") + kStudentColumns + " FROM students WHERE name_key = $1", {key});
  if (rows.empty()) return std::nullopt;
  return student_from(rows[0]);
}

std::optional<Student> Repo::student_by_id(const std::string& id) {
  auto rows = db_.query(std::string("SELECT ") + kStudentColumns + " FROM students WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return student_from(rows[0]);
}

std::vector<Student> Repo::students() {
  std::vector<Student> out;
  for (const Row& r : db_.query(std::string("SELECT ") + kStudentColumns + " FROM students ORDER BY name_key")) {
    out.push_back(student_from(r));
  }
  return out;
}

// An unknown id changes no row and raises no error here. Without revoke_grants the devices stay
// signed in with their old tokens.
void Repo::set_pin(const std::string& id, const std::string& hash, std::int64_t now, bool revoke_grants) {
  in_transaction(db_, [&] {
    db_.exec("UPDATE students SET pin_hash = $1, updated_at = $2 WHERE id = $3", {hash, now, id});
    // A new PIN ends the sessions on every device that knew the old one.
    if (revoke_grants) db_.exec("UPDATE grants SET revoked_at = $1 WHERE student_id = $2 AND revoked_at IS NULL", {now, id});
  });
}

// Writes the level and the reading targets; name and PIN are left alone. An empty optional clears
// its column, so callers must pass a complete Student and not just the changed fields.
void Repo::update_targets(const Student& s, std::int64_t now) {
  db_.exec("UPDATE students SET grade_band = $1, grade_level = $2, initial_wpm = $3, target_wpm = $4, "
           "training_wpm_cap = $5, updated_at = $6 WHERE id = $7",
           {s.grade_band, static_cast<std::int64_t>(s.grade_level), opt(s.initial_wpm), opt(s.target_wpm),
            opt(s.training_wpm_cap), now, s.id});
}

// 0 stands for a name that has no lock row. A time in the past may also come back, so the result
// has to be compared with the current time.
std::int64_t Repo::locked_until(const std::string& key) {
  auto rows = db_.query("SELECT locked_until FROM login_throttle WHERE name_key = $1", {key});
  return rows.empty() ? 0 : rows[0].integer(0);
}

// The window excludes its far edge: at now = 1000000 with a window of 900000, a failure at 100001
// counts and one at 100000 does not. prune_attempts deletes by the same limit, so pruning with the
// same window removes nothing that would still count.
std::int64_t Repo::failures_within(const std::string& key, std::int64_t now, std::int64_t window_ms) {
  auto rows = db_.query("SELECT COUNT(*) FROM login_failures WHERE name_key = $1 AND at > $2", {key, now - window_ms});
  return rows.empty() ? 0 : rows[0].integer(0);
}

// A lock_until of 0 records the failure without locking. Failure and lock share one transaction,
// so one is not kept without the other.
void Repo::record_failure(const std::string& id, const std::string& key, std::int64_t now, std::int64_t lock_until) {
  in_transaction(db_, [&] {
    db_.exec("INSERT INTO login_failures (id, name_key, at) VALUES ($1, $2, $3)", {id, key, now});
    if (lock_until > 0) lock_name(key, lock_until);
  });
}

// A lock can be extended but not shortened: with 5000 stored, 4000 changes nothing and 6000 takes
// over. failures and window_start get 0 to satisfy NOT NULL; the counting is done in
// login_failures.
void Repo::lock_name(const std::string& key, std::int64_t until) {
  db_.exec("INSERT INTO login_throttle (name_key, failures, window_start, locked_until) VALUES ($1, 0, 0, $2) "
           "ON CONFLICT (name_key) DO UPDATE SET locked_until = excluded.locked_until "
           "WHERE login_throttle.locked_until < excluded.locked_until",
           {key, until});
}

void Repo::clear_attempts(const std::string& key) {
  db_.exec("DELETE FROM login_failures WHERE name_key = $1", {key});
  db_.exec("DELETE FROM login_throttle WHERE name_key = $1", {key});
}

void Repo::prune_attempts(std::int64_t now, std::int64_t window_ms) {
  db_.exec("DELETE FROM login_failures WHERE at <= $1", {now - window_ms});
  db_.exec("DELETE FROM login_throttle WHERE locked_until <= $1", {now});
}

// Takes the hash of the token, not the token. A name key, when given, clears that name's failed
// attempts along with the new grant; an empty one leaves them. The revoking update has to run
// before the insert, or it would end the new grant as well.
void Repo::add_grant(const std::string& token_hash, const std::string& student_id, const std::string& device_id,
                     std::int64_t now, const std::string& clear_name_key) {
  in_transaction(db_, [&] {
    if (!clear_name_key.empty()) clear_attempts(clear_name_key);
    // One live grant per student and device: a new sign-in replaces the old token.
    db_.exec("UPDATE grants SET revoked_at = $1 WHERE student_id = $2 AND device_id = $3 AND revoked_at IS NULL",
             {now, student_id, device_id});
    db_.exec("INSERT INTO grants (token_hash, student_id, device_id, created_at) VALUES ($1, $2, $3, $4)",
             {token_hash, student_id, device_id, now});
  });
}

// Returns revoked grants too, with the time of revocation in the third field: the caller must
// check it before accepting the token.
std::optional<Grant> Repo::grant(const std::string& token_hash) {
  auto rows = db_.query("SELECT student_id, device_id, revoked_at FROM grants WHERE token_hash = $1", {token_hash});
  if (rows.empty()) return std::nullopt;
  return Grant{rows[0].text(0), rows[0].text(1), rows[0].opt_integer(2)};
}

namespace {

// Writes without comparing, so callers settle with ProgressSummary::replaces first whether a
// stored day may be overwritten. The entry packs the measurement as "m" and the readings as "r";
// cloud_progress reads the same two names back.
void put_day(Database& db, const std::string& student_id, const std::pair<std::string, std::int64_t>& k,
             const ProgressSummary::Day& d) {
  db.exec("INSERT INTO progress_days (student_id, session_kind, program_day, completed_ms, idempotency_key, entry) "
          "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (student_id, session_kind, program_day) DO UPDATE SET "
          "completed_ms = excluded.completed_ms, idempotency_key = excluded.idempotency_key, entry = excluded.entry",
          {student_id, k.first, k.second, d.ms, d.key, json{{"m", d.measurement}, {"r", d.readings}}.dump()});
}

void put_title(Database& db, const std::string& student_id, const std::string& title, const ProgressSummary::Place& at) {
  db.exec("INSERT INTO progress_titles (student_id, title, completed_ms, idempotency_key, sub) VALUES ($1, $2, $3, $4, $5) "
          "ON CONFLICT (student_id, title) DO UPDATE SET completed_ms = excluded.completed_ms, "
          "idempotency_key = excluded.idempotency_key, sub = excluded.sub",
          {student_id, title, at.ms, at.key, at.sub});
}

// b.ms is the baseline's own time and b.at.ms the bundle's; they go to at_ms and completed_ms in
// that order.
void put_baseline(Database& db, const std::string& student_id, const ProgressSummary::Baseline& b) {
  db.exec("INSERT INTO progress_baselines (student_id, at_ms, completed_ms, idempotency_key, sub, entry) "
          "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (student_id) DO UPDATE SET at_ms = excluded.at_ms, "
          "completed_ms = excluded.completed_ms, idempotency_key = excluded.idempotency_key, sub = excluded.sub, "
          "entry = excluded.entry",
          {student_id, b.ms, b.at.ms, b.at.key, b.at.sub, b.value.dump()});
}

}  // namespace

namespace {

// Many rows in a few statements: a summary built anew has hundreds of entries, and one
// round trip each would make a start after an upgrade take seconds on PostgreSQL.
void insert_rows(Database& db, const std::string& table, const std::string& columns, std::size_t width,
                 const std::vector<Value>& values) {
  constexpr std::size_t kRowsPerStatement = 200;
  // values is one flat list, row after row, so its length must be a multiple of width. No values
  // means no statement; 450 rows make three, of 200, 200 and 50.
  const std::size_t rows = values.size() / width;
  for (std::size_t first = 0; first < rows; first += kRowsPerStatement) {
    const std::size_t n = std::min(kRowsPerStatement, rows - first);
    std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES ";
    std::vector<Value> params(values.begin() + static_cast<std::ptrdiff_t>(first * width),
                              values.begin() + static_cast<std::ptrdiff_t>((first + n) * width));
    for (std::size_t r = 0; r < n; ++r) {
      sql += r ? ", (" : "(";
      // Placeholders count through the whole statement: with width 6, row 1 and column 0 give $7.
      // This matches the flat order of params.
      for (std::size_t c = 0; c < width; ++c) sql += (c ? ", $" : "$") + std::to_string(r * width + c + 1);
      sql += ")";
    }
    db.exec(sql, params);
  }
}

}  // namespace

// Replaces a student's summary with one computed from the stored bundles. It opens no transaction
// of its own: migrate and store_bundles call it inside theirs, so that the deletes and the new
// rows take effect together.
void Repo::rebuild_summary(const std::string& student_id, std::int64_t now) {
  for (const char* table : {"progress_days", "progress_titles", "progress_baselines"}) {
    db_.exec(std::string("DELETE FROM ") + table + " WHERE student_id = $1", {student_id});
  }
  const ProgressSummary s = ProgressSummary::of(progress_bundles(student_id));
  // The values must follow the column lists passed to insert_rows below, six for a day and five
  // for a title.
  std::vector<Value> days, titles;
  for (const auto& [k, d] : s.days) {
    for (Value v : std::initializer_list<Value>{student_id, k.first, k.second, d.ms, d.key,
                                                json{{"m", d.measurement}, {"r", d.readings}}.dump()}) {
      days.push_back(std::move(v));
    }
  }
  for (const auto& [t, at] : s.titles) {
    for (Value v : std::initializer_list<Value>{student_id, t, at.ms, at.key, at.sub}) titles.push_back(std::move(v));
  }
  insert_rows(db_, "progress_days", "student_id, session_kind, program_day, completed_ms, idempotency_key, entry", 6, days);
  insert_rows(db_, "progress_titles", "student_id, title, completed_ms, idempotency_key, sub", 5, titles);
  if (s.baseline) put_baseline(db_, student_id, *s.baseline);
  // Time-only bundles are included here though they add nothing to the entries, because they take
  // up storage too.
  auto used = db_.query("SELECT COALESCE(SUM(LENGTH(body)), 0) FROM bundles WHERE student_id = $1", {student_id});
  // Writing a count of 0 or more is what declares the entries complete and lets cloud_progress use
  // them.
  db_.exec("INSERT INTO progress_summaries (student_id, body_chars, updated_at) VALUES ($1, $2, $3) "
           "ON CONFLICT (student_id) DO UPDATE SET body_chars = excluded.body_chars, updated_at = excluded.updated_at",
           {student_id, used.empty() ? std::int64_t{0} : used[0].integer(0), now});
}

// Requires a stored summary that is complete and whose row the caller holds: between reading an
// entry and writing it, another upload must not slip in. The batch may fall anywhere in time; a
// late upload of an old bundle loses against a newer entry for its day.
void Repo::merge_summary(const std::string& student_id, const ProgressSummary& batch) {
  // Entry by entry, by the rules the summary itself merges by: only what the batch
  // touches is read and written.
  for (const auto& [k, d] : batch.days) {
    auto r = db_.query("SELECT completed_ms, idempotency_key FROM progress_days "
                       "WHERE student_id = $1 AND session_kind = $2 AND program_day = $3",
                       {student_id, k.first, k.second});
    // replaces compares just time and key, so the stored day can be rebuilt from two columns and
    // its entry need not be read or parsed.
    if (r.empty() || ProgressSummary::replaces(d, ProgressSummary::Day{r[0].integer(0), r[0].text(1)})) {
      put_day(db_, student_id, k, d);
    }
  }
  for (const auto& [t, at] : batch.titles) {
    auto r = db_.query("SELECT completed_ms, idempotency_key, sub FROM progress_titles WHERE student_id = $1 AND title = $2",
                       {student_id, t});
    // Here the smaller place wins, so a bundle from an earlier time moves the title forward in the
    // list.
    if (r.empty() || ProgressSummary::replaces(at, ProgressSummary::Place{r[0].integer(0), r[0].text(1), r[0].integer(2)})) {
      put_title(db_, student_id, t, at);
    }
  }
  if (batch.baseline) {
    auto r = db_.query("SELECT at_ms, completed_ms, idempotency_key, sub FROM progress_baselines WHERE student_id = $1",
                       {student_id});
    if (r.empty() || ProgressSummary::replaces(*batch.baseline,
                                               ProgressSummary::Baseline{r[0].integer(0),
                                                                         {r[0].integer(1), r[0].text(2), r[0].integer(3)},
                                                                         nullptr})) {
      put_baseline(db_, student_id, *batch.baseline);
    }
  }
}

// Stores a batch in one transaction. The steps are: claim the summary row, check the quota, insert
// or update the bundles, then bring the summary up to date. New keys count as created, changed
// ones as updated, and an identical resend as neither. A quota_bytes of 0 or less turns the quota
// off.
Repo::StoreResult Repo::store_bundles(const std::string& student_id, const std::string& device_id,
                                      const std::vector<BundleIn>& bundles, std::int64_t now, std::int64_t quota_bytes) {
  return in_transaction(db_, [&] {
    StoreResult result;
    // The student's summary row is claimed first: uploads for one student take turns on
    // it (PostgreSQL holds it to the end of the transaction), so no entry is lost.
    db_.exec("INSERT INTO progress_summaries (student_id, body_chars, updated_at) VALUES ($1, -1, $2) "
             "ON CONFLICT (student_id) DO NOTHING",
             {student_id, now});
    // The insert above does not lock a row that was already there, so PostgreSQL needs FOR UPDATE
    // to make a second upload wait. SQLite has no such clause.
    auto row = db_.query(db_.dialect() == "postgres"
                             ? "SELECT body_chars FROM progress_summaries WHERE student_id = $1 FOR UPDATE"
                             : "SELECT body_chars FROM progress_summaries WHERE student_id = $1",
                         {student_id});
    std::int64_t chars = row.empty() ? -1 : row[0].integer(0);
    // A negative count is either the row just claimed or one whose entries were not built yet; in
    // both cases a full rebuild at the end supplies them.
    bool rebuild = chars < 0;
    if (rebuild) {
      auto used = db_.query("SELECT COALESCE(SUM(LENGTH(body)), 0) FROM bundles WHERE student_id = $1", {student_id});
      chars = used.empty() ? 0 : used[0].integer(0);
    }
    if (quota_bytes > 0) {
      const std::int64_t before = chars;
      std::int64_t after = before;
      for (const BundleIn& b : bundles) {
        auto old = db_.query("SELECT LENGTH(body) FROM bundles WHERE student_id = $1 AND idempotency_key = $2",
                             {student_id, b.idempotency_key});
        after += static_cast<std::int64_t>(b.body.size()) - (old.empty() ? 0 : old[0].integer(0));
      }
      // Both conditions are needed: a student already above the quota may still send what makes
      // the total smaller. With a quota of 1000 and 1200 stored, replacing a body of 300 by one of
      // 200 gives 1100 and is accepted.
      if (after > quota_bytes && after > before) throw QuotaError("the student's storage quota is used up");
    }
    ProgressSummary batch;
    for (const BundleIn& b : bundles) {
      // The insert is the one place a key is claimed: a second request with the same key,
      // even one running at the same moment, finds it taken and never stores a copy.
      const auto inserted = db_.exec(
          "INSERT INTO bundles (student_id, idempotency_key, session_kind, program_day, completed_at, completed_ms, "
          "time_only, body, device_id, received_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $10) "
          "ON CONFLICT (student_id, idempotency_key) DO NOTHING",
          {student_id, b.idempotency_key, b.session_kind, b.program_day, b.completed_at, b.completed_ms,
           static_cast<std::int64_t>(b.time_only), b.body, device_id, now});
      if (inserted > 0) {
        ++result.created;
        // Counted in characters because LENGTH(body), which the stored counts come from, also
        // counts characters of text and not bytes.
        chars += static_cast<std::int64_t>(utf8_length(b.body));
        // Time-only bundles are stored but left out of the summary, just as progress_bundles
        // leaves them out of a rebuild.
        if (!rebuild && !b.time_only) {
          batch.add(StoredBundle{b.idempotency_key, b.session_kind, b.body, b.program_day, b.completed_ms}, b.parsed);
        }
        continue;
      }
      // The device may resend a key with a newer bundle (it changed while the first send
      // was under way): keep the newer content under the same key.
      auto old = db_.query("SELECT LENGTH(body) FROM bundles WHERE student_id = $1 AND idempotency_key = $2",
                           {student_id, b.idempotency_key});
      // The body comparison makes an identical resend change no row, which leaves updated_at alone
      // and avoids a needless rebuild. received_at keeps the time of the first arrival.
      const auto changed = db_.exec(
          "UPDATE bundles SET session_kind = $1, program_day = $2, completed_at = $3, completed_ms = $4, "
          "time_only = $5, body = $6, device_id = $7, updated_at = $8 "
          "WHERE student_id = $9 AND idempotency_key = $10 AND body <> $6",
          {b.session_kind, b.program_day, b.completed_at, b.completed_ms, static_cast<std::int64_t>(b.time_only),
           b.body, device_id, now, student_id, b.idempotency_key});
      if (changed > 0) {
        ++result.updated;
        chars += static_cast<std::int64_t>(utf8_length(b.body)) - (old.empty() ? 0 : old[0].integer(0));
        rebuild = true;  // what the old content added cannot be taken out of the summary
      }
    }
    // A rebuild reads the bundles just written and sets the count itself, so batch and chars are
    // not needed then. If nothing was created or changed, neither branch runs and the summary
    // stays as it is.
    if (rebuild) {
      rebuild_summary(student_id, now);
    } else if (result.created > 0) {
      merge_summary(student_id, batch);
      db_.exec("UPDATE progress_summaries SET body_chars = $1, updated_at = $2 WHERE student_id = $3",
               {chars, now, student_id});
    }
    return result;
  });
}

// Answers from the summary tables when the count shows they are complete. Otherwise it computes
// the answer from the bundles and stores nothing; the student's next upload or the next migrate
// builds the summary.
json Repo::cloud_progress(const std::string& student_id) {
  auto row = db_.query("SELECT body_chars FROM progress_summaries WHERE student_id = $1", {student_id});
  if (row.empty() || row[0].integer(0) < 0) return okurova::service::cloud_progress(progress_bundles(student_id));
  ProgressSummary s;
  for (const Row& r : db_.query("SELECT session_kind, program_day, completed_ms, idempotency_key, entry FROM progress_days "
                                "WHERE student_id = $1",
                                {student_id})) {
    json entry = json::parse(r.text(4), nullptr, false);
    // An unreadable entry loses its measurement and readings, but the day itself still counts as
    // done.
    if (!entry.is_object()) entry = json::object();
    s.days[{r.text(0), r.integer(1)}] =
        ProgressSummary::Day{r.integer(2), r.text(3), entry.value("m", json(nullptr)), entry.value("r", json::array())};
  }
  for (const Row& r : db_.query("SELECT title, completed_ms, idempotency_key, sub FROM progress_titles WHERE student_id = $1",
                                {student_id})) {
    s.titles[r.text(0)] = ProgressSummary::Place{r.integer(1), r.text(2), r.integer(3)};
  }
  auto b = db_.query("SELECT at_ms, completed_ms, idempotency_key, sub, entry FROM progress_baselines WHERE student_id = $1",
                     {student_id});
  if (!b.empty()) {
    s.baseline = ProgressSummary::Baseline{b[0].integer(0), {b[0].integer(1), b[0].text(2), b[0].integer(3)},
                                           json::parse(b[0].text(4), nullptr, false)};
  }
  return s.answer();
}

// Leaves out time-only bundles. The order has to be the one cloud_progress expects and
// ProgressSummary::Place compares by: time first, then key byte by byte. PostgreSQL may sort text
// by the rules of a language, hence COLLATE "C", which applies to the key alone; SQLite compares
// bytes by default.
std::vector<StoredBundle> Repo::progress_bundles(const std::string& student_id) {
  std::vector<StoredBundle> out;
  for (const Row& r : db_.query("SELECT idempotency_key, session_kind, program_day, completed_ms, body FROM bundles "
                                "WHERE student_id = $1 AND time_only = 0 ORDER BY completed_ms, idempotency_key" +
                                    std::string(db_.dialect() == "postgres" ? " COLLATE \"C\"" : ""),
                                {student_id})) {
    out.push_back({r.text(0), r.text(1), r.text(4), r.integer(2), r.integer(3)});
  }
  return out;
}

// Counts time-only bundles too, so it can exceed what progress_bundles returns.
std::int64_t Repo::bundle_count(const std::string& student_id) {
  auto rows = db_.query("SELECT COUNT(*) FROM bundles WHERE student_id = $1", {student_id});
  return rows.empty() ? 0 : rows[0].integer(0);
}

// Creates or edits the one assignment a student can have per due date. A new one starts at
// revision 1; saving the same content again keeps revision and completions.
Assignment Repo::set_assignment(const std::string& student_id, const std::string& due_date, const std::string& mode,
                                const json& activities, const json& settings, std::int64_t now) {
  return in_transaction(db_, [&] {
    // Compared as text with the stored row. Object keys come out sorted, so their order does not
    // matter, but the order of the activities array does: swapping two codes counts as an edit.
    const std::string acts = activities.dump(), sets = settings.dump();
    auto rows = db_.query("SELECT id, revision, mode, activities, settings FROM assignments WHERE student_id = $1 AND due_date = $2",
                          {student_id, due_date});
    std::string id;
    if (rows.empty()) {
      id = random_id("hw_");
      db_.exec("INSERT INTO assignments (id, student_id, due_date, revision, mode, activities, settings, created_at, "
               "updated_at) VALUES ($1, $2, $3, 1, $4, $5, $6, $7, $7)",
               {id, student_id, due_date, mode, acts, sets, now});
    } else {
      id = rows[0].text(0);
      const bool same = rows[0].text(2) == mode && rows[0].text(3) == acts && rows[0].text(4) == sets;
      // Every real edit is a new revision, so completions of the old one stop counting.
      if (!same) {
        // From revision 3 this goes to 4, and fill_completed, which asks for the current revision,
        // then finds no completions. The update does not touch the old completion rows.
        db_.exec("UPDATE assignments SET revision = revision + 1, mode = $1, activities = $2, settings = $3, "
                 "updated_at = $4 WHERE id = $5",
                 {mode, acts, sets, now, id});
      }
    }
    auto a = assignment(id);
    if (!a) throw DbError("assignment vanished");
    return *a;
  });
}

// False means there was no such assignment. The schema ties completions to their assignment with
// ON DELETE CASCADE, so no separate delete is issued.
bool Repo::remove_assignment(const std::string& id) {
  return db_.exec("DELETE FROM assignments WHERE id = $1", {id}) > 0;
}

void Repo::fill_completed(Assignment& a) {
  a.completed.clear();
  for (const Row& r : db_.query("SELECT code FROM homework_completions WHERE assignment_id = $1 AND revision = $2 ORDER BY code",
                                {a.id, a.revision})) {
    a.completed.push_back(r.text(0));
  }
}

// from_day is inclusive. due_date is compared as text, which matches calendar order for dates
// written as year-month-day with leading zeros.
std::vector<Assignment> Repo::assignments(const std::string& student_id, const std::string& from_day) {
  std::vector<Assignment> out;
  for (const Row& r : db_.query(std::string("SELECT ") + kAssignmentColumns +
                                    " FROM assignments WHERE student_id = $1 AND due_date >= $2 ORDER BY due_date, id",
                                {student_id, from_day})) {
    out.push_back(assignment_from(r));
    fill_completed(out.back());
  }
  return out;
}

std::optional<Assignment> Repo::assignment(const std::string& id) {
  auto rows = db_.query(std::string("SELECT ") + kAssignmentColumns + " FROM assignments WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  Assignment a = assignment_from(rows[0]);
  fill_completed(a);
  return a;
}

// The first report of a code stands; a repeat from the same or another device is ignored and the
// original time kept. The revision comes from a, so a completion recorded with an outdated
// Assignment does not count for the current revision.
void Repo::record_completion(const Assignment& a, const std::string& code, const std::string& completed_at,
                             const std::string& device_id, std::int64_t now) {
  db_.exec("INSERT INTO homework_completions (assignment_id, revision, code, completed_at, device_id, received_at) "
           "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (assignment_id, revision, code) DO NOTHING",
           {a.id, a.revision, code, completed_at, device_id, now});
}

}  // namespace okurova::service
