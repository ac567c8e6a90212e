#pragma once

// Tests only: waiting on engine calls made against the real library.
#include <QFuture>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <type_traits>

#include "service/native/engine_errors.h"

namespace zv::testing_engine {

template <typename T>
T await(QFuture<T> f) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 60000));
  if constexpr (std::is_void_v<T>) {
    f.waitForFinished();
  } else {
    return f.result();
  }
}

// The engine's error text of a failed call, or "<no error>".
template <typename T>
QString engineError(QFuture<T> f) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 60000));
  try {
    f.waitForFinished();
  } catch (const EngineException& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

}  // namespace zv::testing_engine
