#pragma once
// A value or one rejection text. The text is what the command answers, so it is
// already the final Turkish message (with the system's error text appended).
#include <string>
#include <utility>
#include <variant>

namespace okurova {

struct Failure {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : data_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(data_); }
  const T& value() const { return std::get<0>(data_); }
  const std::string& error() const { return std::get<1>(data_).message; }
  Failure failure() const { return std::get<1>(data_); }

 private:
  std::variant<T, Failure> data_;
};

using Status = Result<std::monostate>;
inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace okurova
