// Shared state of the page's runs; outlives the flows object so that a run
// goes on to its end after the page closed.
#pragma once

#include "controller/portrait_retouch/pr_retouch_flows.h"
#include "service/model/async_task.h"

#include <QPointer>

namespace zv {

struct PrRetouchFlows::Core {
  PrFlowServices services;
  QString projectPath;
  QPointer<PrRetouchFlows> owner;
  bool open = true;
  bool exporting = false;
  bool syncing = false;
  QSet<qint64> regenerating;

  QString cacheDir() const;
  void setExporting(bool value);
  void setSyncing(bool value);
  void setRegenerating(QSet<qint64> ids);
  void notify(PrNoticeLevel level, const QString& title, const QString& content, const QString& slot = {}) const;
  void notify(const PrNotice& notice) const;
  void track(const QString& event, const TrackOptions& options) const;
};

// Renders `inputPath` with `state` into `outputPath` through a partial file
// renamed into place on success; a failed render leaves `outputPath` as it
// was and no partial file behind. Gives the engine's memory note (empty
// when the export kept to its memory budget).
AsyncTask<QString> prRenderToFile(PrFlowServices services, QString inputPath, QString outputPath,
                               PrAdjustState state, int quality, int maxSize);

AsyncTask<void> prPrepareExportMemory(std::shared_ptr<PrRetouchFlows::Core> core);
AsyncTask<void> prRegenerateThumbnails(std::shared_ptr<PrRetouchFlows::Core> core, QList<PrPhotoRef> photos);

}  // namespace zv
