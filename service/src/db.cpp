/*
 * Reads typed cells out of result rows, keeps a per-thread mark for interactive work, and lends a
 * bounded number of connections to threads. A borrowed connection travels from acquire into a
 * Lease, whose destructor hands it to give_back, while a failed one leaves through forget, which
 * frees its slot for a waiting thread.
 */
#include "db.hpp"

#include <cmath>

namespace okurova::service {

// Null reads as empty text, which only opt_text tells apart from a stored empty string; the double
// 0.5 reads as "0.500000".
std::string Row::text(std::size_t i) const {
  const Value& v = cells.at(i);
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (auto d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

std::int64_t Row::integer(std::size_t i) const {
  const Value& v = cells.at(i);
  if (auto n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
  if (auto s = std::get_if<std::string>(&v)) {
    try { return std::stoll(*s); } catch (...) { throw DbError("not an integer column"); }
  }
  return 0;
}

std::optional<std::int64_t> Row::opt_integer(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return integer(i);
}

std::optional<std::string> Row::opt_text(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

namespace {
thread_local bool t_interactive = false;
}

// The earlier mark is kept so that nested objects work: when an inner one ends, the outer one
// still counts.
InteractiveWork::InteractiveWork() : outer_(t_interactive) { t_interactive = true; }
InteractiveWork::~InteractiveWork() { t_interactive = outer_; }
bool InteractiveWork::active() { return t_interactive; }

void refuse_nul(const std::vector<Value>& params) {
  for (const Value& v : params) {
    if (auto s = std::get_if<std::string>(&v); s && s->find('\0') != std::string::npos) {
      throw DbError("a text value holds a NUL character");
    }
  }
}

Pool::Lease Pool::acquire() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
  if (!idle_.empty()) {
    auto db = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(db));
  }
  // The slot is counted before the mutex is released, so threads that connect at the same time
  // cannot exceed max_; connecting itself then blocks nobody else.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, factory_());
  } catch (...) {
    forget();
    throw;
  }
}

void Pool::give_back(std::unique_ptr<Database> db) {
  {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(db));
  }
  cv_.notify_one();
}

void Pool::forget() {
  {
    std::lock_guard lock(mu_);
    --open_;
  }
  cv_.notify_one();
}

}  // namespace okurova::service
