#include "service/smart_pick/sp_smart_pick_analysis_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QPromise>

#include <memory>
#include <vector>

#include "data/smart_pick/sp_image_repository.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/native/engine_errors.h"
#include "service/native/eye_detection_service.h"
#include "service/smart_pick/sp_duplicate_grouping.h"
#include "utils/exception_text.h"

namespace zv {

namespace {

constexpr int kMaxInFlight = 3;

// With the blur skip on, a face counts as clear from this detector score:
// it must lie above the detector's own threshold, or every photo with a
// face found at all would skip its blur check.
constexpr float kClearFaceScore = 0.8f;

QString messageOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngineException& e) {
    return e.message();
  } catch (...) {
  }
  return exceptionText(error);
}

float closedEyeThreshold(SpSensitivity s) {
  switch (s) {
    case SpSensitivity::weak: return 0.9f;
    case SpSensitivity::standard: return 0.8f;
    case SpSensitivity::strong: return 0.7f;
  }
  return 0.8f;
}

// One run's bookkeeping, shared by the loop and its photos: a photo still
// in flight when the run ends in an error keeps it alive.
struct Run {
  SpSmartPickAnalysisService::OnRefresh onRefresh;
  SpSmartPickAnalysisService::OnProgress onProgress;
  SpSmartPickAnalysisParams params;
  bool duplicates = false;
  int total = 0;
  int done = 0;
  int inFlight = 0;
  QList<SpDupAnalyzed> analysed;
  std::exception_ptr error;
  std::shared_ptr<QPromise<void>> wake;

  QFuture<void> nextCompletion() {
    wake = std::make_shared<QPromise<void>>();
    wake->start();
    return wake->future();
  }
  void photoEnded(std::exception_ptr failure) {
    --inFlight;
    if (failure && !error) error = failure;
    if (wake) {
      const auto w = std::move(wake);
      w->finish();
    }
  }
};

AsyncTask<void> analyzeOne(std::shared_ptr<Run> run, SpImageRepository* images,
                           const SpSmartPickAnalysisService::Ports* ports, SpImage photo) {
  std::exception_ptr failure;
  try {
    bool marked = true;
    try {
      QFuture<void> marking = images->setAnalysisState(photo.id);
      co_await marking;
    } catch (...) {
      marked = false;
      qDebug().noquote() << "sp analyze persist " + photo.path + ": " + messageOf(std::current_exception());
    }
    if (marked) {
      QFuture<void> refreshed = run->onRefresh();
      co_await refreshed;
      std::exception_ptr analysisError;
      try {
        if (!ports->fileExists(photo.path)) throw std::runtime_error("文件不存在");
        QFuture<SpSmartPickAnalysisOutput> call = ports->analyze(QFileInfo(photo.path).absoluteFilePath(), run->params);
        const SpSmartPickAnalysisOutput out = co_await call;
        QFuture<void> stored =
            images->updateImageAiAnalysis(photo.id, out.closedEyes, out.blurry, out.overexposed, out.underexposed);
        co_await stored;
        if (run->duplicates) {
          run->analysed.append(
              {photo.id, out.perceptualHash, out.closedEyes, out.blurry, out.overexposed, out.underexposed});
        }
      } catch (...) {
        analysisError = std::current_exception();
      }
      if (analysisError) {
        qDebug().noquote() << "sp analyze " + photo.path + ": " + messageOf(analysisError);
        try {
          QFuture<void> failed = images->markAnalysisFailed(photo.id);
          co_await failed;
        } catch (...) {
          qDebug().noquote() << "sp analyze persist " + photo.path + ": " + messageOf(std::current_exception());
        }
      }
    }
    run->done += 1;
    if (run->onProgress) run->onProgress(run->done, run->total);
    QFuture<void> refreshed = run->onRefresh();
    co_await refreshed;
  } catch (...) {
    failure = std::current_exception();
  }
  run->photoEnded(failure);
}

}  // namespace

SpSmartPickAnalysisService::Ports SpSmartPickAnalysisService::enginePorts() {
  return {[] { return ModelInitManager::instance().modelsReady(); },
          [] { return EyeDetectionService().ensureModelLoaded(); },
          [](const QString& path, const SpSmartPickAnalysisParams& params) {
            return spAnalyzeImageForSmartPick(path, params);
          },
          [](const QString& path) { return QFileInfo(path).isFile(); }};
}

SpSmartPickAnalysisService::SpSmartPickAnalysisService(SpImageRepository& images, Ports ports)
    : images_(images), ports_(std::move(ports)) {}

SpSmartPickAnalysisService& SpSmartPickAnalysisService::instance() {
  static SpImageRepository images;
  static SpSmartPickAnalysisService service(images, enginePorts());
  return service;
}

AsyncTask<std::optional<QString>> SpSmartPickAnalysisService::ensureEnginesReady() {
  if (!ports_.modelsReady()) {
    co_return QStringLiteral("人脸与闭眼所需模型未完成初始化，请先在启动流程中加载模型");
  }
  std::exception_ptr error;
  try {
    QFuture<void> load = ports_.ensureEyeModel();
    co_await load;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return std::nullopt;
  qDebug().noquote() << "EyeDetectionService.ensureModelLoaded: " + messageOf(error);
  co_return formatUserError(QStringLiteral("闭眼模型加载失败："), error);
}

SpSmartPickAnalysisParams SpSmartPickAnalysisService::paramsFromSettings(const SpSmartPickSettings& s) {
  SpSmartPickAnalysisParams p;
  p.closedEyeEnabled = s.closedEyeEnabled;
  p.closedEyeSkipGroupOverN = s.closedEyeSkipGroupOverN;
  p.closedEyeGroupPeopleThreshold = s.closedEyeGroupPeopleThreshold;
  p.closedEyeThreshold = closedEyeThreshold(s.closedEyeSensitivity);
  p.blurEnabled = s.blurEnabled;
  p.blurSensitivity = static_cast<std::int32_t>(s.blurSensitivity);
  p.blurSkipIfAnyFaceClear = s.blurSkipIfAnyFaceClear;
  p.clearFaceScoreThreshold = kClearFaceScore;
  p.overexposureEnabled = s.overexposureEnabled;
  p.overexposureSensitivity = static_cast<std::int32_t>(s.overexposureSensitivity);
  p.underexposureEnabled = s.underexposureEnabled;
  p.underexposureSensitivity = static_cast<std::int32_t>(s.underexposureSensitivity);
  p.duplicateEnabled = s.duplicateEnabled;
  return p;
}

AsyncTask<std::optional<QString>> SpSmartPickAnalysisService::runForProject(ShouldStop shouldStop, OnRefresh onRefresh,
                                                                            OnProgress onProgress, qint64 projectId,
                                                                            SpSmartPickSettings settings) {
  QFuture<std::optional<QString>> readiness = ensureEnginesReady();
  const std::optional<QString> notReady = co_await readiness;
  if (notReady) co_return notReady;

  auto run = std::make_shared<Run>();
  run->onRefresh = std::move(onRefresh);
  run->onProgress = std::move(onProgress);
  run->params = paramsFromSettings(settings);
  run->duplicates = settings.duplicateEnabled;
  QFuture<QList<SpImage>> read = images_.getProjectImagesPickOrder(projectId);
  const QList<SpImage> photos = co_await read;
  run->total = static_cast<int>(photos.size());

  qsizetype next = 0;
  while (next < photos.size() || run->inFlight > 0) {
    if (!shouldStop()) {
      while (run->inFlight < kMaxInFlight && next < photos.size()) {
        ++run->inFlight;
        analyzeOne(run, &images_, &ports_, photos[next++]);
      }
    } else {
      next = photos.size();
    }
    if (run->error) std::rethrow_exception(run->error);
    if (run->inFlight == 0) break;
    QFuture<void> ended = run->nextCompletion();
    co_await ended;
    if (run->error) std::rethrow_exception(run->error);
  }

  if (!shouldStop() && settings.duplicateEnabled && !run->analysed.isEmpty()) {
    const QList<std::pair<qint64, bool>> flags = spDuplicateFlags(spDupMaxHamming(settings.duplicateSimilarity),
                                                                   run->analysed);
    QFuture<void> written = images_.setAiDuplicateFlags(flags);
    co_await written;
    QFuture<void> refreshed = run->onRefresh();
    co_await refreshed;
  }
  co_return std::nullopt;
}

}  // namespace zv
