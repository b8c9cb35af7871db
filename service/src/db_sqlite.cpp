#include <sqlite3.h>

#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>

#include "db.hpp"

namespace okurova::service {
namespace {

// The shared queries use $N placeholders; SQLite reads ?N as "parameter number N".
std::string to_sqlite_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  bool in_quote = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') in_quote = !in_quote;
    if (!in_quote && c == '$' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      out += '?';
      continue;
    }
    out += c;
  }
  return out;
}

// SQLite lets one writer at a time into a file. Writers of this process queue here for
// their turn instead of in SQLite's busy handler, which sleeps in growing steps (up to
// 100 ms a step) and so leaves a short write waiting far longer than the write ahead of
// it: here the next writer is woken the moment the turn is free, and interactive work (a
// sign-in) is let in before queued uploads. The busy handler stays for other processes
// (the administration command) that share the file.
class WriteQueue {
 public:
  void lock(bool interactive) {
    std::unique_lock l(mu_);
    if (interactive) {
      ++waiting_interactive_;
      cv_.wait(l, [&] { return !held_; });
      --waiting_interactive_;
    } else {
      cv_.wait(l, [&] { return !held_ && waiting_interactive_ == 0; });
    }
    held_ = true;
  }
  void unlock() {
    { std::lock_guard l(mu_); held_ = false; }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  int waiting_interactive_ = 0;
};

std::shared_ptr<WriteQueue> write_queue_for(const std::string& path) {
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<WriteQueue>> queues;
  std::lock_guard l(mu);
  auto& slot = queues[path];
  auto q = slot.lock();
  if (!q) {
    q = std::make_shared<WriteQueue>();
    slot = q;
  }
  return q;
}

class Sqlite final : public Database {
 public:
  explicit Sqlite(const std::string& path) : writes_(write_queue_for(path)) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open SQLite file " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    run("PRAGMA journal_mode=WAL");
    // WAL with NORMAL keeps every committed transaction across a crash of the program;
    // only a power cut can lose the last few, never corrupt the file.
    run("PRAGMA synchronous=NORMAL");
    run("PRAGMA foreign_keys=ON");
  }
  ~Sqlite() override {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);  // an open transaction ends with the connection
    end_transaction();
  }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* stmt = prepare(sql, params);
    // A write outside a transaction takes its turn like a transaction does.
    struct Turn {
      WriteQueue* q;
      ~Turn() { if (q) q->unlock(); }
    } turn{nullptr};
    if (!in_txn_ && !sqlite3_stmt_readonly(stmt)) {
      writes_->lock(InteractiveWork::active());
      turn.q = writes_.get();
    }
    std::vector<Row> rows;
    while (true) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(stmt, rc);
      Row row;
      const int n = sqlite3_column_count(stmt);
      row.cells.reserve(n);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER: row.cells.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))); break;
          case SQLITE_FLOAT: row.cells.emplace_back(sqlite3_column_double(stmt, i)); break;
          case SQLITE_NULL: row.cells.emplace_back(nullptr); break;
          default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.cells.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

  std::int64_t exec(std::string_view sql, const std::vector<Value>& params) override {
    query(sql, params);
    return sqlite3_changes(db_);
  }

  void begin() override {
    writes_->lock(InteractiveWork::active());
    try {
      run("BEGIN IMMEDIATE");
    } catch (...) {
      writes_->unlock();
      throw;
    }
    in_txn_ = true;
  }
  void commit() override {
    run("COMMIT");  // on failure the caller rolls back, which gives the turn back
    end_transaction();
  }
  void rollback() override {
    try {
      run("ROLLBACK");
    } catch (...) {
      end_transaction();
      throw;
    }
    end_transaction();
  }
  std::string_view dialect() const override { return "sqlite"; }

 private:
  void run(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      throw DbError(std::string(sql) + ": " + msg, rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    }
  }

  sqlite3_stmt* prepare(std::string_view sql, const std::vector<Value>& params) {
    const std::string key(sql);
    sqlite3_stmt* stmt = nullptr;
    if (auto it = cache_.find(key); it != cache_.end()) {
      stmt = it->second;
    } else {
      const std::string text = to_sqlite_placeholders(sql);
      if (sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(db_));
      }
      cache_.emplace(key, stmt);
    }
    refuse_nul(params);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) rc = sqlite3_bind_null(stmt, at);
        else if constexpr (std::is_same_v<T, std::int64_t>) rc = sqlite3_bind_int64(stmt, at, v);
        else if constexpr (std::is_same_v<T, double>) rc = sqlite3_bind_double(stmt, at, v);
        else rc = sqlite3_bind_text(stmt, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }, params[i]);
      if (rc != SQLITE_OK) throw DbError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }
    return stmt;
  }

  [[noreturn]] void fail(sqlite3_stmt* stmt, int rc) {
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DbError(msg, rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  }

  void end_transaction() {
    if (!in_txn_) return;
    in_txn_ = false;
    writes_->unlock();
  }

  std::shared_ptr<WriteQueue> writes_;
  bool in_txn_ = false;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::string& path) { return std::make_unique<Sqlite>(path); }

}  // namespace okurova::service
