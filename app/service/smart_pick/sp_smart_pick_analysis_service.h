#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

#include "data/smart_pick/smart_pick_records.h"
#include "service/model/async_task.h"
#include "service/native/smart_pick_operations.h"

namespace zv {

class SpImageRepository;

// Analyses every photo of a smart-pick project with the engine, at most
// three at once, stores each photo's AI marks and analysis state and, when
// duplicates are wanted, groups near duplicates. Keeps no state between
// runs; every run holds what it needs until its last photo has ended.
class SpSmartPickAnalysisService {
 public:
  // What the service reaches outside the database (tests give their own).
  struct Ports {
    std::function<bool()> modelsReady;
    std::function<QFuture<void>()> ensureEyeModel;
    std::function<QFuture<SpSmartPickAnalysisOutput>(const QString&, const SpSmartPickAnalysisParams&)> analyze;
    std::function<bool(const QString&)> fileExists;
  };
  static Ports enginePorts();

  SpSmartPickAnalysisService(SpImageRepository& images, Ports ports);
  // Over the process-wide database and the engine.
  static SpSmartPickAnalysisService& instance();

  // None when a run may start, else the text to show.
  AsyncTask<std::optional<QString>> ensureEnginesReady();

  static SpSmartPickAnalysisParams paramsFromSettings(const SpSmartPickSettings& settings);

  using ShouldStop = std::function<bool()>;
  using OnRefresh = std::function<QFuture<void>()>;
  using OnProgress = std::function<void(int done, int total)>;
  // The readiness text, or none. A photo that fails is stored as failed
  // (debug output only); `shouldStop` is read before each new photo; a
  // failing `onRefresh` ends the run with its error.
  AsyncTask<std::optional<QString>> runForProject(ShouldStop shouldStop, OnRefresh onRefresh, OnProgress onProgress,
                                                  qint64 projectId, SpSmartPickSettings settings);

 private:
  SpImageRepository& images_;
  Ports ports_;
};

}  // namespace zv
