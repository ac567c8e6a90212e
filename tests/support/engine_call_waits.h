// Waiting on engine calls made against the real library, which may load
// models: longer waits than the default, on the same failing wait.
#pragma once

#include <QFuture>
#include <QString>

#include <type_traits>

#include "future_wait.h"
#include "service/native/engine_errors.h"

namespace zv::testing_engine {

inline constexpr int kEngineWaitMs = 60000;

template <typename T>
T await(QFuture<T> f) {
  if constexpr (std::is_void_v<T>) {
    if (testing_support::awaitFuture(f, kEngineWaitMs)) f.waitForFinished();
  } else {
    return testing_support::awaitResult(f, kEngineWaitMs);
  }
}

// The engine's error text of a failed call, or "<no error>".
template <typename T>
QString engineError(QFuture<T> f) {
  if (!testing_support::awaitFuture(f, kEngineWaitMs)) return QStringLiteral("<timed out>");
  try {
    f.waitForFinished();
  } catch (const EngineException& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

}  // namespace zv::testing_engine
