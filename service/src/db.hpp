#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace okurova::service {

// A value bound to or read from a query. Both backends speak this one type, so every
// query is written once with $1, $2 … placeholders and always parameterised.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct Row {
  std::vector<Value> cells;
  bool is_null(std::size_t i) const { return std::holds_alternative<std::nullptr_t>(cells.at(i)); }
  std::string text(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;
  std::optional<std::int64_t> opt_integer(std::size_t i) const;
  std::optional<std::string> opt_text(std::size_t i) const;
};

// Raised for every storage failure; `busy` marks a lock that did not clear in time.
struct DbError : std::runtime_error {
  bool busy = false;
  DbError(const std::string& what, bool is_busy = false) : std::runtime_error(what), busy(is_busy) {}
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Rows changed by the last statement.
  virtual std::int64_t exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // A write transaction: taken before the first read so concurrent writers queue up
  // instead of failing half way.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual std::string_view dialect() const = 0;  // "sqlite" or "postgres"
};

// Marks the storage work of the current thread as interactive for as long as it lives (a
// student waiting at the sign-in screen): where writers queue, it goes ahead of uploads.
class InteractiveWork {
 public:
  InteractiveWork();
  ~InteractiveWork();
  InteractiveWork(const InteractiveWork&) = delete;
  InteractiveWork& operator=(const InteractiveWork&) = delete;
  static bool active();

 private:
  bool outer_;
};

// PostgreSQL cuts text at a NUL character and SQLite keeps it, so a stored value could
// differ by backend: both refuse it, before the statement runs.
void refuse_nul(const std::vector<Value>& params);

std::unique_ptr<Database> open_sqlite(const std::string& path);
std::unique_ptr<Database> open_postgres(const std::string& connection);

// Runs `work` inside a transaction: commits when it returns, rolls back when it throws.
template <typename F>
auto in_transaction(Database& db, F&& work) -> decltype(work()) {
  db.begin();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      db.commit();
    } else {
      auto result = work();
      db.commit();
      return result;
    }
  } catch (...) {
    try { db.rollback(); } catch (...) {}
    throw;
  }
}

// Connections for the request threads: each request borrows one and gives it back.
class Pool {
 public:
  using Factory = std::function<std::unique_ptr<Database>()>;
  Pool(Factory factory, std::size_t max_size) : factory_(std::move(factory)), max_(max_size) {}

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Database> db) : pool_(&pool), db_(std::move(db)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), db_(std::move(o.db_)) {}
    Lease(const Lease&) = delete;
    ~Lease() { if (db_) pool_->give_back(std::move(db_)); }
    Database& operator*() { return *db_; }
    Database* operator->() { return db_.get(); }
    // A connection that failed mid-way is closed instead of being reused.
    void discard() { db_.reset(); pool_->forget(); }

   private:
    Pool* pool_;
    std::unique_ptr<Database> db_;
  };

  Lease acquire();

 private:
  void give_back(std::unique_ptr<Database> db);
  void forget();
  Factory factory_;
  std::size_t max_;
  std::size_t open_ = 0;
  std::vector<std::unique_ptr<Database>> idle_;
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace okurova::service
