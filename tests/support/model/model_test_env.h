// Test-only: a fixture with a temporary data root and program folder, the
// download host pointed at a loopback model server, and the small ONNX
// models the engine's fixture script builds.
#pragma once

#include "future_wait.h"
#include "service/api/system_config_service.h"
#include "service/model/model_paths.h"
#include "model/model_file_server.h"
#include "utils/app_documents_path.h"
#include "../stand_in_model_files.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace zv::model_testing {

// double.onnx, ocr_rec.onnx, ... built once per test process.
inline QString onnxModelsDir() {
  // Built on the first call only; later callers share the folder, so tests must leave its files
  // unchanged.
  static const QString dir =
      testing_support::writeStandInModels(QStringLiteral(ZV_TEST_TMP_DIR "/model_provisioning_onnx"));
  return dir;
}

inline QByteArray onnxModel(const QString& name) {
  QFile file(onnxModelsDir() + QLatin1Char('/') + name);
  // Stops the process, so that a missing model cannot pass for empty bytes.
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  return file.readAll();
}

// Empty for a file that cannot be opened as well as for an empty one.
inline QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content; empty bytes give an empty file and
// true.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A wait that runs out fails the test (future_wait.h).
template <typename T>
bool waitFor(const QFuture<T>& f, int ms = 20000) {
  return testing_support::awaitFuture(f, ms);
}

// The text of the exception a finished future failed with; "" on success.
template <typename T>
QString failureOf(QFuture<T> f) {
  if (!waitFor(f)) return QStringLiteral("<still running>");
  try {
    // Rethrows the stored exception, which covers void futures, where the result() call is
    // compiled out.
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>) f.result();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// Rethrows the future's exception if it failed. A timeout only records a failure: result() then
// blocks until the future ends.
template <typename T>
T resultOf(QFuture<T> f) {
  EXPECT_TRUE(waitFor(f));
  return f.result();
}

// A derived fixture with its own SetUp or TearDown must call these too, since they redirect
// process-wide paths and the download host.
class ModelTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir().mkpath(dataRoot());
    QDir().mkpath(programDir());
    registerAppDocumentsRoot(dataRoot());
    ModelPaths::setProgramDirForTesting(programDir());
    // Saved before the server check: TearDown runs even if that check fails, and must have the
    // real host to put back.
    saved_host_ = MyStrings::dnHost();
    ASSERT_TRUE(server.start());
    // The system picks the port during start(), so the address is known only now.
    MyStrings::setDnHost(server.host());
  }

  // Undoes the redirection while tmp and server still exist, so the next test does not inherit a
  // deleted folder or a closed port.
  void TearDown() override {
    MyStrings::setDnHost(saved_host_);
    ModelPaths::setProgramDirForTesting(std::nullopt);
    resetAppDocumentsPathCache();
  }

  QString dataRoot() const { return tmp.filePath(QStringLiteral("data")); }
  QString programDir() const { return tmp.filePath(QStringLiteral("program")); }
  QString downloadedDir() const { return dataRoot() + QStringLiteral("/zorvik_ai/model"); }
  QString installedDir() const { return programDir() + QStringLiteral("/models"); }
  QString downloaded(const QString& relative) const { return downloadedDir() + QLatin1Char('/') + relative; }
  QString installed(const QString& relative) const { return installedDir() + QLatin1Char('/') + relative; }
  // Uses the same prefix as ModelFileServer::serve, so one relative path fits both.
  QString address(const QString& relative) const { return server.host() + QStringLiteral("/model/") + relative; }

  QTemporaryDir tmp;
  ModelFileServer server;

 private:
  QString saved_host_;
};

}  // namespace zv::model_testing
