/*
 * Wraps a callable behind a heap-allocated virtual interface, so that one type can hold, move and
 * call any callable that fits the signature, even one that cannot be copied.
 */
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zv::bridge {

template <typename Signature>
class UniqueFunction;

// A move-only callable: jobs own their decoded arguments (taken-over arrays,
// sinks), which std::function cannot hold.
template <typename R, typename... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  // The condition keeps this template from taking another UniqueFunction and wrapping it; moves go
  // to the move constructor instead.
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  // Call only while a callable is held, which operator bool tells.
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }
  // Destroys the callable with its captures; a captured last StreamSink copy ends its stream here.
  void reset() { impl_.reset(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(Args... args) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F&& f) : fn(std::move(f)) {}
    explicit Impl(const F& f) : fn(f) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace zv::bridge
