// A smart-pick engine whose analyses end when the test says so, and the
// analysis service's outside ports over it.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "service/native/engine_errors.h"
#include "service/smart_pick/sp_smart_pick_analysis_service.h"

namespace zv::testing_support {

// Each analysis parks a started promise in calls under its full path, and finish or fail ends it
// by file name, so the test sets the order of completion. The ports capture this object's address,
// so it must stay in place while they are used.
struct SpHeldEngine {
  std::map<QString, std::shared_ptr<QPromise<SpSmartPickAnalysisOutput>>> calls;
  QStringList started;
  int inFlight = 0;
  int maxInFlight = 0;
  SpSmartPickAnalysisParams lastParams;
  bool modelsReady = true;
  std::optional<QString> eyeLoadError;

  QFuture<SpSmartPickAnalysisOutput> analyze(const QString& path, const SpSmartPickAnalysisParams& params) {
    auto promise = std::make_shared<QPromise<SpSmartPickAnalysisOutput>>();
    promise->start();
    // A repeated path replaces the held promise, so only its latest analysis can still be ended.
    calls[path] = promise;
    started << path.section('/', -1);
    lastParams = params;
    maxInFlight = std::max(maxInFlight, ++inFlight);
    return promise->future();
  }
  // Photos live under /photos/ (the smart-pick fixture's rows).
  void finish(const QString& name, SpSmartPickAnalysisOutput out = {}) {
    // A name never analysed makes at() throw. The entry stays afterwards, so ending one call twice
    // would lower inFlight twice.
    auto& promise = calls.at(QStringLiteral("/photos/") + name);
    // Lowered before finish(), whose continuations may start the next analysis at once: with two
    // held, maxInFlight would otherwise reach 3.
    --inFlight;
    promise->addResult(out);
    promise->finish();
  }
  void fail(const QString& name, const QString& message) {
    auto& promise = calls.at(QStringLiteral("/photos/") + name);
    --inFlight;
    promise->setException(EngineException(message));
    promise->finish();
  }
  // Files whose path holds "missing" do not exist.
  SpSmartPickAnalysisService::Ports ports() {
    return {[this] { return modelsReady; },
            [this] {
              // This future is already finished when returned, with eyeLoadError as its exception
              // if set.
              QPromise<void> p;
              p.start();
              if (eyeLoadError) p.setException(EngineException(*eyeLoadError));
              p.finish();
              return p.future();
            },
            [this](const QString& path, const SpSmartPickAnalysisParams& params) { return analyze(path, params); },
            [](const QString& path) { return !path.contains(QStringLiteral("missing")); }};
  }
};

}  // namespace zv::testing_support
