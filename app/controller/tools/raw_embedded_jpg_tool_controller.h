// The RAW embedded JPEG tool: every camera RAW file under a folder, its
// stored preview written into "已提取JPG", four extractions at a time.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

#include "controller/tools/tool_run_hooks.h"

namespace zv {

class RawEmbeddedJpgToolController : public QObject {
  Q_OBJECT
 public:
  using Extract = std::function<QFuture<QByteArray>(const QString& rawPath)>;
  // Lists the RAW files under a folder off the interface thread.
  using Scan = std::function<QFuture<QStringList>(const QString& folder)>;
  static constexpr int kWorkers = 4;

  RawEmbeddedJpgToolController(Extract extract, Scan scan, ToolRunHooks hooks, QObject* parent = nullptr);

  std::optional<QString> rawDir;
  std::optional<QString> outputDir;
  bool running = false;
  bool cancelRequested = false;
  int totalCount = 0;
  int processedCount = 0;
  int successCount = 0;
  int failCount = 0;
  double progressPercent = 0;
  QString statusText;

  // A chosen RAW folder is also the output folder while none is set.
  void setRawSourceDirectory(const QString& folder);
  void setOutputDirectory(const QString& folder);
  void requestCancel();
  // Finishes when the run (summary and folder included) has ended.
  QFuture<void> runBatch();
  bool busy() const { return running || scanning_; }

  // The RAW files under the folder, sorted; blocking (run it off the UI).
  static QStringList collectRawPaths(const QString& folder);
  // One output name per path, unique without regard to case.
  static QStringList flatJpgFileNames(const QStringList& paths);

 signals:
  void changed();

 private:
  struct Run;
  void startRun(const QStringList& paths, std::shared_ptr<QPromise<void>> done);
  void workerStep(std::shared_ptr<Run> run);
  void finishRun(std::shared_ptr<Run> run);

  Extract extract_;
  Scan scan_;
  ToolRunHooks hooks_;
  bool scanning_ = false;
};

}  // namespace zv
