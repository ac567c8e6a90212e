// The batch compress tool: the photo list, the settings read from the two
// boxes when a run starts, and one engine call per photo, one after another.
#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

#include "controller/tools/tool_run_events.h"
#include "controller/tools/tool_run_hooks.h"
#include "service/native/tool_operations.h"

namespace zv {

class BatchCompressToolController : public QObject {
  Q_OBJECT
 public:
  using Compress = std::function<QFuture<BatchCompressResult>(const QString& input, const QString& outputDir,
                                                               quint32 maxLongEdge, quint8 quality,
                                                               quint64 targetBytes)>;
  static constexpr quint32 kMaxLongEdge = 32000;
  static constexpr qint64 kMaxTargetKb = 1048576;

  BatchCompressToolController(Compress compress, ToolRunHooks hooks, QObject* parent = nullptr);

  // 0 by long edge ("按尺寸"), 1 by target size ("按体积").
  int compressMode = 0;
  // 0 "KB", 1 "M".
  int targetSizeUnit = 0;
  QStringList photos;
  std::optional<QString> outputDir;
  quint32 maxLongEdge = 0;
  int quality = 90;
  qint64 targetSizeKb = 0;
  bool running = false;
  int currentNumber = 0;
  int successCount = 0;
  int failCount = 0;
  std::optional<QString> lastError;
  // Each photo of the run that failed, in list order.
  QList<ToolFileFailure> failures;
  double progressPercent = 0;
  QString currentFileName;
  QString statusText;
  QString longEdgeText;
  QString targetSizeText;

  void setCompressMode(int mode);
  void setTargetSizeUnit(int unit);
  void setQuality(int q);
  void setOutputDir(const QString& path);
  void addFiles(const QStringList& files);
  void removeAt(int index);
  bool validateAndSyncFields();
  // Empty: none; not a positive integer: -1.
  static std::optional<qint64> parseOptionalPositive(const QString& text);
  // Finishes when the run (summary and folder included) has ended.
  QFuture<void> runBatch();

 signals:
  void changed();

 private:
  void processNext(int index, quint64 targetBytes, std::shared_ptr<QPromise<void>> done);
  void finishRun(std::shared_ptr<QPromise<void>> done);
  void fail(const QString& title);

  Compress compress_;
  ToolRunHooks hooks_;
  QElapsedTimer stopwatch_;
};

}  // namespace zv
