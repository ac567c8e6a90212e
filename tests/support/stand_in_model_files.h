// The engine's small stand-in models (a saturated red square is a face),
// written by its fixture script, for tests and benchmarks that run the real
// engine on them.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

#include <cstdlib>

namespace zv::testing_support {

// Writes the models into [dir], made when missing; returns [dir]. When the
// script fails: empty, or with [abortOnFailure] the program ends, as none
// of its tests could run.
inline QString writeStandInModels(const QString& dir, bool abortOnFailure = true) {
  QDir().mkpath(dir);
  const int rc = QProcess::execute(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral(ZV_SOURCE_DIR) + QStringLiteral("/engine/src/common/inference/testing/make_test_models.py"), dir});
  if (rc == 0) return dir;
  if (abortOnFailure) std::abort();
  return {};
}

}  // namespace zv::testing_support
