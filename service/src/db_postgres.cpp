/*
 * Runs the shared queries on PostgreSQL through libpqxx. Bound values are turned into nullable
 * texts, which the string_traits specialisation lets the library read as parameters, and result
 * fields are turned back into cells by column type. Both query and exec go through run, which uses
 * the open transaction if there is one and otherwise lets the statement stand alone. Library
 * errors caught there leave as DbError, with busy set where a caller may try again.
 */
#include <pqxx/pqxx>

#include "db.hpp"

namespace okurova::service {
// A default-made value is null, so null and empty text stay distinct: {} is null, {false, ""} is
// an empty string.
struct PgParam {
  bool null = true;
  std::string text;
};
}  // namespace okurova::service

// Lets a runtime list of nullable parameters go through exec_params.
namespace pqxx {
template <> struct string_traits<okurova::service::PgParam> {
  static constexpr const char* name() noexcept { return "PgParam"; }
  static constexpr bool has_null() noexcept { return true; }
  static bool is_null(const okurova::service::PgParam& p) { return p.null; }
  static okurova::service::PgParam null() { return {}; }
  static void from_string(const char* s, okurova::service::PgParam& p) { p = {false, s}; }
  static std::string to_string(const okurova::service::PgParam& p) { return p.text; }
};
}  // namespace pqxx

namespace okurova::service {
namespace {

// Order is kept, because position decides the placeholder: element 0 is bound to $1. Numbers
// travel as text, so the integer 42 is sent as "42".
std::vector<PgParam> to_params(const std::vector<Value>& params) {
  std::vector<PgParam> out;
  out.reserve(params.size());
  for (const Value& v : params) {
    std::visit([&](const auto& x) {
      using T = std::decay_t<decltype(x)>;
      if constexpr (std::is_same_v<T, std::nullptr_t>) out.push_back({});
      else if constexpr (std::is_same_v<T, std::string>) out.push_back({false, x});
      else out.push_back({false, pqxx::to_string(x)});
    }, v);
  }
  return out;
}

class Postgres final : public Database {
 public:
  // The try block covers the member initialisers, since the connection is made there and not in
  // the body.
  explicit Postgres(const std::string& connection) try : conn_(connection) {
  } catch (const std::exception& e) {
    throw DbError(std::string("cannot connect to PostgreSQL: ") + e.what());
  }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    pqxx::result r = run(sql, params);
    std::vector<Row> rows;
    rows.reserve(r.size());
    for (const auto& pr : r) {
      Row row;
      row.cells.reserve(pr.size());
      for (const auto& f : pr) {
        // Null has to be handled first, as converting a null field to a number would throw.
        if (f.is_null()) { row.cells.emplace_back(nullptr); continue; }
        // Integer columns come back as integers; everything else as text.
        const auto type = f.type();
        if (type == 20 || type == 21 || type == 23) row.cells.emplace_back(static_cast<std::int64_t>(f.as<long long>()));
        else if (type == 700 || type == 701) row.cells.emplace_back(f.as<double>());
        else row.cells.emplace_back(std::string(f.c_str(), f.size()));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::int64_t exec(std::string_view sql, const std::vector<Value>& params) override {
    return static_cast<std::int64_t>(run(sql, params).affected_rows());
  }

  void begin() override {
    if (tx_) throw DbError("transaction already open");
    tx_ = std::make_unique<pqxx::work>(conn_);
  }
  void commit() override {
    if (!tx_) return;
    // The transaction leaves tx_ before the commit is tried. If the commit throws, the rollback
    // that in_transaction then calls finds nothing open and returns at once, and the next begin is
    // not refused.
    auto tx = std::move(tx_);
    try { tx->commit(); } catch (const std::exception& e) { throw DbError(e.what()); }
  }
  void rollback() override {
    if (!tx_) return;
    auto tx = std::move(tx_);
    tx->abort();
  }
  std::string_view dialect() const override { return "postgres"; }

 private:
  pqxx::result run(std::string_view sql, const std::vector<Value>& params) {
    refuse_nul(params);
    const std::string text(sql);
    const auto values = to_params(params);
    try {
      if (tx_) return tx_->exec_params(text, pqxx::prepare::make_dynamic_params(values));
      // Without begin, the statement takes effect by itself and no later rollback can undo it.
      pqxx::nontransaction n(conn_);
      return n.exec_params(text, pqxx::prepare::make_dynamic_params(values));
    } catch (const pqxx::broken_connection& e) {
      throw DbError(std::string("PostgreSQL connection lost: ") + e.what(), true);
    } catch (const pqxx::sql_error& e) {
      const std::string state = e.sqlstate();
      // Serialisation and deadlock failures clear on a retry.
      throw DbError(e.what(), state == "40001" || state == "40P01");
    }
  }

  pqxx::connection conn_;
  // Declared after conn_ so that it is destroyed first: an open transaction must end while its
  // connection still exists.
  std::unique_ptr<pqxx::work> tx_;
};

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& connection) { return std::make_unique<Postgres>(connection); }

}  // namespace okurova::service
