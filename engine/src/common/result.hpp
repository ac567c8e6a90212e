#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zv {

// An error crossing module boundaries: the message is what reaches the
// application (often a Chinese user text); `code` is for callers that branch.
struct Error {
  std::string code;
  std::string message;
};

inline Error make_error(std::string message, std::string code = {}) {
  return Error{std::move(code), std::move(message)};
}

// Value or error. Engine functions return these instead of throwing.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(v_); }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace zv
