// A coroutine that completes a QFuture, and `co_await` on QFutures, so that
// the model steps (checks, downloads, engine loads) read in order while the
// event loop keeps running. A coroutine starts at once and runs up to its
// first wait on an unfinished future; it resumes on the thread that owns the
// application object, or on the thread it started on when that thread runs
// a loop of its own and said so (AsyncResumesHere). An exception leaving the body fails the future with
// that exception, type intact.
//
// A QObject that also derives from AsyncStopsWithOwner has its member
// coroutines end at their next wait once it is deleted: the frame is
// destroyed instead of resumed on freed members, and the future ends
// cancelled. So do coroutines whose first parameter is a pointer to such an
// object, as the lambdas `[](Owner* self, ...) -> AsyncTask<T>` that reach
// its members through it. Others resume as before (some clean up after their
// owner went).
//
// GCC 12 destroys some temporaries made inside a `co_await` expression
// twice (lambdas capturing by copy, braced plain structs, class values
// chosen by ?:) and may await the wrong future of `co_await (c ? a : b)`.
// Name the future, and such values, in locals first and await the local;
// tests/layers/check_co_await_operands.py catches lambdas and ?:.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zv {

template <typename T>
class AsyncTask;

// Held for the whole run of a thread that has an event loop of its own
// (the pick server's): coroutines started on it resume on it.
class AsyncResumesHere {
 public:
  AsyncResumesHere();
  ~AsyncResumesHere();
  AsyncResumesHere(const AsyncResumesHere&) = delete;
  AsyncResumesHere& operator=(const AsyncResumesHere&) = delete;
};

// The mark of a QObject whose member coroutines must never outlive it.
struct AsyncStopsWithOwner {};

namespace async_detail {

// Set on a thread whose own event loop resumes the coroutines started on it.
inline thread_local bool tl_resumes_here = false;

inline QThread* resumeThread() {
  return tl_resumes_here ? QThread::currentThread() : QCoreApplication::instance()->thread();
}

template <typename Arg>
constexpr bool kStopsWithOwner = std::is_base_of_v<QObject, Arg> && std::is_base_of_v<AsyncStopsWithOwner, Arg>;

// The object a coroutine argument names when it stops with it, else null.
template <typename Arg>
const QObject* stoppingOwnerOf(Arg& arg) {
  using Plain = std::remove_cv_t<Arg>;
  if constexpr (kStopsWithOwner<Plain>) {
    return &arg;
  } else if constexpr (std::is_pointer_v<Plain> && kStopsWithOwner<std::remove_cv_t<std::remove_pointer_t<Plain>>>) {
    return arg;
  } else {
    return nullptr;
  }
}

template <typename T>
struct PromiseBase {
  std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
  QFuture<T> future;

  // The object whose coroutine this is, when it asked to stop with it;
  // `owned` tells a deleted owner from none.
  QPointer<const QObject> owner;
  bool owned = false;
  PromiseBase() {
    future = promise->future();
    promise->start();
  }
  // A member coroutine's first argument is its object; a lambda's is its
  // closure, followed by the lambda's own first parameter.
  template <typename Self, typename... Rest>
  explicit PromiseBase(Self& self, Rest&... rest) : PromiseBase() {
    const QObject* found = stoppingOwnerOf(self);
    if constexpr (sizeof...(Rest) > 0) {
      if (!found) found = stoppingOwnerOf(std::get<0>(std::tie(rest...)));
    }
    owner = found;
    owned = found != nullptr;
  }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    promise->setException(std::current_exception());
    promise->finish();
  }
};

}  // namespace async_detail

inline AsyncResumesHere::AsyncResumesHere() { async_detail::tl_resumes_here = true; }
inline AsyncResumesHere::~AsyncResumesHere() { async_detail::tl_resumes_here = false; }

// The failure of an awaited future that was cancelled without an error.
class AsyncCancelled : public std::runtime_error {
 public:
  AsyncCancelled() : std::runtime_error("操作已取消") {}
};

template <typename T>
class AsyncTask {
 public:
  struct promise_type : async_detail::PromiseBase<T> {
    using async_detail::PromiseBase<T>::PromiseBase;
    AsyncTask get_return_object() { return AsyncTask(this->future); }
    template <typename U>
    void return_value(U&& value) {
      this->promise->addResult(std::forward<U>(value));
      this->promise->finish();
    }
  };

  QFuture<T> future() const { return future_; }
  operator QFuture<T>() const { return future_; }  // NOLINT: a task is its future

 private:
  explicit AsyncTask(QFuture<T> f) : future_(std::move(f)) {}
  QFuture<T> future_;
};

template <>
class AsyncTask<void> {
 public:
  struct promise_type : async_detail::PromiseBase<void> {
    using async_detail::PromiseBase<void>::PromiseBase;
    AsyncTask get_return_object() { return AsyncTask(this->future); }
    void return_void() { this->promise->finish(); }
  };

  QFuture<void> future() const { return future_; }
  operator QFuture<void>() const { return future_; }  // NOLINT: a task is its future

 private:
  explicit AsyncTask(QFuture<void> f) : future_(std::move(f)) {}
  QFuture<void> future_;
};

template <typename T>
struct FutureAwaiter {
  QFuture<T> future;

  bool await_ready() const { return future.isFinished(); }
  template <typename Promise>
  void await_suspend(std::coroutine_handle<Promise> handle) {
    QPointer<const QObject> owner;
    bool owned = false;
    if constexpr (requires { handle.promise().owned; }) {
      owner = handle.promise().owner;
      owned = handle.promise().owned;
    }
    // A watcher reports cancellation too, which a continuation would not.
    auto* watcher = new QFutureWatcher<T>();
    watcher->moveToThread(async_detail::resumeThread());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle, owner, owned] {
      watcher->deleteLater();
      if (owned && owner.isNull()) {
        handle.destroy();
        return;
      }
      handle.resume();
    });
    watcher->setFuture(future);
  }
  T await_resume() {
    if (future.isCanceled()) {
      future.waitForFinished();  // rethrows a stored error
      throw AsyncCancelled();
    }
    if constexpr (std::is_void_v<T>) {
      future.waitForFinished();
    } else {
      return future.result();
    }
  }
};

}  // namespace zv

template <typename T>
zv::FutureAwaiter<T> operator co_await(QFuture<T> future) {
  return {std::move(future)};
}

template <typename T>
zv::FutureAwaiter<T> operator co_await(zv::AsyncTask<T> task) {
  return {task.future()};
}
