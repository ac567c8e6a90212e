// The image to PDF tool: the ordered photo list, the page settings and the
// one engine call of an export with its progress.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

#include "controller/tools/tool_run_hooks.h"
#include "service/native/tool_operations.h"

namespace zv {

class ImageToPdfToolController : public QObject {
  Q_OBJECT
 public:
  using Export = std::function<QFuture<zv::bridge::ClusterProgress>(const QStringList& paths, const QString& output,
                                                                    const ImageToPdfParams& params)>;
  // The destination: a PDF path (merged) or a folder; empty when cancelled.
  using PickDestination = std::function<QString(bool merged)>;

  ImageToPdfToolController(Export exportPdf, PickDestination pick, ToolRunHooks hooks, QObject* parent = nullptr);

  QStringList photos;
  QStringList importOrder;
  int paper = 0;
  int orientation = 0;
  int margin = 0;
  bool mergeExport = true;
  int sortKey = 0;
  bool sortAscending = true;
  bool exporting = false;
  double progressPercent = 0;
  QString progressText;

  void setPaper(int i);
  void setOrientation(int i);
  void setMargin(int i);
  void setMergeExport(bool b);
  void setSortKey(int i);
  void setSortAscending(bool b);
  void addFiles(const QStringList& files);
  void removeAt(int index);
  void clearAll();
  void applySort();
  // Finishes when the export (message and folder included) has ended.
  QFuture<void> runExport();

  static std::optional<qint64> fileLen(const QString& path);
  static std::optional<QDateTime> statModified(const QString& path);
  static std::optional<QDateTime> statCreated(const QString& path);

 signals:
  void changed();

 private:
  int importIndex(const QString& path) const;
  void endExport();

  Export export_;
  PickDestination pick_;
  ToolRunHooks hooks_;
};

}  // namespace zv
