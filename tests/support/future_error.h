// The failure text of a future in tests.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>

#include "future_wait.h"

namespace zv::testing_support {

// The text of the exception [future] failed with, or "<no error>".
template <typename T>
QString awaitErrorText(QFuture<T> future, int ms = kFutureWaitMs) {
  if (!awaitFuture(future, ms)) return QStringLiteral("<timed out>");
  try {
    future.waitForFinished();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no error>");
}

}  // namespace zv::testing_support
