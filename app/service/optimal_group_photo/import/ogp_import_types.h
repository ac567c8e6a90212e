#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

namespace zv::ogp {

// The photos one import adds: normalised, each once, none already in the
// project, in natural file-name order.
struct OgpImageImportBatch {
  QStringList paths;
  int duplicateCount = 0;
  bool isEmpty() const { return paths.isEmpty(); }
};

struct OgpImageImportOutcome {
  enum class Kind { success, failed, cancelled };
  Kind kind = Kind::cancelled;
  int importedCount = 0;
  int duplicateCount = 0;
  QString message;  // failed only
  // Success: the file names of new photos the engine could not open; they
  // were left out of the project.
  QStringList unreadable;

  static OgpImageImportOutcome success(int imported, int duplicates, QStringList unreadable = {}) {
    return {Kind::success, imported, duplicates, {}, std::move(unreadable)};
  }
  static OgpImageImportOutcome failed(QString message, int duplicates) {
    return {Kind::failed, 0, duplicates, std::move(message), {}};
  }
  static OgpImageImportOutcome cancelled(int duplicates) { return {Kind::cancelled, 0, duplicates, {}, {}}; }
};

// Thrown inside a write transaction to roll it back when the run is cancelled.
struct OgpImageImportAbort : std::exception {
  const char* what() const noexcept override { return "ogp import aborted"; }
};

// One import run: its progress controller and its cancel flags. The
// transaction runs on the database worker, so the abort flag is atomic and
// shared with it.
class OgpImageImportSession {
 public:
  explicit OgpImageImportSession(OgpImportProgressController* progress);

  OgpImportProgressController* progress() const { return progress_; }
  bool abortRequested() const { return *abort_; }
  bool isCancelled() const;
  // The abort flag, and "正在取消…" on the progress.
  void requestAbort();
  void throwIfCancelled() const;
  // The flag the worker reads inside the transaction.
  std::shared_ptr<std::atomic_bool> cancelFlag() const { return abort_; }

  // Tests: called on the database worker at each checkpoint of the write
  // transaction, with its name ("start", "eyes", "end").
  std::function<void(const char* checkpoint)> onTransactionCheckpoint;

 private:
  QPointer<OgpImportProgressController> progress_;
  std::shared_ptr<std::atomic_bool> abort_ = std::make_shared<std::atomic_bool>(false);
};

}  // namespace zv::ogp
