#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zv {

// Calls `ok` with the future's value (or `fail` with its exception) on the
// event loop of `context`, once the future has finished; nothing is called
// when `context` is gone by then. A future already finished is handled on
// the next turn of the loop, so callers never re-enter themselves.
template <typename T, typename Ok>
void whenFinished(QObject* context, QFuture<T> future, Ok ok, std::function<void(std::exception_ptr)> fail) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, context,
                   [watcher, future, ok = std::move(ok), fail = std::move(fail)]() mutable {
                     watcher->deleteLater();
                     std::exception_ptr error;
                     if constexpr (std::is_void_v<T>) {
                       try {
                         QFuture<void>(future).waitForFinished();
                       } catch (...) {
                         error = std::current_exception();
                       }
                       if (error) {
                         fail(error);
                       } else {
                         ok();
                       }
                     } else {
                       std::optional<T> value;
                       try {
                         future.waitForFinished();
                         // A cancelled future holds no value; reading it would crash.
                         if (future.resultCount() == 0) throw std::runtime_error("operation cancelled");
                         value = future.result();
                       } catch (...) {
                         error = std::current_exception();
                       }
                       if (error) {
                         fail(error);
                       } else {
                         ok(std::move(*value));
                       }
                     }
                   });
  watcher->setFuture(future);
}

// The future's value, or `fallback` when it failed; `onError` sees the
// failure text. A cancelled future stays cancelled. Used in place of
// onFailed, which in Qt 6.4 reads the missing result of a cancelled parent
// and crashes.
template <typename T>
QFuture<T> recoverWith(QFuture<T> future, T fallback, std::function<void(const char*)> onError = {}) {
  return future.then([fallback = std::move(fallback), onError = std::move(onError)](QFuture<T> done) -> T {
    try {
      if (done.resultCount() > 0) return done.result();
      done.waitForFinished();
    } catch (const std::exception& e) {
      if (onError) onError(e.what());
    } catch (...) {
      if (onError) onError("unknown error");
    }
    return fallback;
  });
}

}  // namespace zv
