// The target-person import and the scene split of the project-detail
// controller.
#include "controller/face_cluster/fc_detail_internal.h"
#include "service/errors/error_format.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_stream.h"
#include "service/errors/ai_engine_error.h"
#include "utils/data_errors.h"
#include "utils/photo_file_check.h"

#include <QDebug>
#include <QFileInfo>
#include <QMap>

namespace zv::fc {

QFuture<void> FcProjectDetailController::importTargetPersons(QStringList imagePaths, bool isSinglePersonPhoto,
                                                            std::function<void()> onComplete) {
  return runImportTargetPersons(imagePaths, isSinglePersonPhoto, std::move(onComplete));
}

// Takes its arguments by value because the coroutine suspends and references could dangle. The
// progress bar is divided up: up to 0.2 for preparing, 0.2 to 0.9 for the engine's stream, 0.9 for
// storing and 1 when done. A cancel is only a flag, looked at between the stages and on each
// progress event.
AsyncTask<void> FcProjectDetailController::runImportTargetPersons(QStringList imagePaths, bool single,
                                                                  std::function<void()> onComplete) {
  if (is_importing_target_persons_ || imagePaths.isEmpty()) co_return;
  // Without engines the call just starts their preparation and ends; the import is not taken up
  // again from here.
  if (!enginesInitialized()) {
    ensureModelsAndEnginesReady();
    co_return;
  }
  if (!services_.engine) co_return;
  if (hooks_.openTargetPersonImportProgressDialog) hooks_.openTargetPersonImportProgressDialog(onComplete);
  co_await settle(services_.dialogSettleMs);
  is_importing_target_persons_ = true;
  import_cancelled_ = false;
  auto step = [this](double progress, const QString& status) {
    import_progress_ = progress;
    import_status_ = status;
    emitImportProgress();
    emit changed();
  };
  step(0, QStringLiteral("准备开始..."));
  std::exception_ptr failure;
  try {
    // The earlier target persons stay until the new ones are stored: the
    // swap is one transaction at the end, so a cancel or a failure keeps them.
    QStringList paths;
    for (const QString& p : imagePaths) {
      // Paths that are no existing file drop out here, so the photo records and the engine work on
      // the same list.
      if (QFileInfo(p).isFile()) paths << p;
    }
    // Stays true while the run may go on; false makes the later stages skip themselves, the reason
    // being already in import_status_.
    bool ended = true;
    if (paths.isEmpty()) {
      // Set without a signal: the emitImportProgress() at the end of the method publishes it.
      import_status_ = QStringLiteral("没有有效的照片文件");
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有有效的照片文件"));
      ended = false;
    }
    if (ended) {
      step(0.05, QStringLiteral("正在清除旧数据..."));
      // step() emits signals, and a directly connected slot may have set the flag by the time it
      // returns.
      if (import_cancelled_) {
        import_status_ = QStringLiteral("已取消");
        ended = false;
      }
    }
    QList<TargetPersonImageInsertData> collected;
    if (ended) {
      step(0.1, QStringLiteral("正在保存照片信息..."));
      for (const QString& p : paths) {
        // Awaited one by one, so the records keep the order of the paths given to the clustering
        // call below.
        const bridge::ImageDimensions d = co_await services_.engine->imageDimensions(p);
        collected << TargetPersonImageInsertData{p, int(d.width), int(d.height), QFileInfo(p).size()};
      }
    }
    if (ended) {
      step(0.2, QStringLiteral("正在检测和归类目标人物..."));
      FcClusterOptions options;
      options.useWholeImageIfNoFace = single;
      const double clusterThreshold = single ? 0.9 : 0.55;
      // The callback holds step by reference; that works because step lives in the coroutine's
      // frame, which remains until the stream has been awaited.
      QFuture<bool> streaming = readStream<bridge::ClusterProgress>(
          services_.engine->clusterWithProgress(paths, single, clusterThreshold, options),
          [this, &step](const bridge::ClusterProgress& p) {
            if (import_cancelled_) return false;
            // Maps the engine's fraction into its share of the bar: 0 gives 0.2, 0.5 gives 0.55
            // and 1 gives 0.9, where the storing step takes over.
            step(p.fraction * 0.7 + 0.2, QString::fromStdString(p.message));
            return true;
          });
      const bool streamed = co_await streaming;
      // The flag is tested as well as the stream's result, because a cancel after the last
      // progress event never reaches the callback.
      if (!streamed || import_cancelled_) {
        import_status_ = QStringLiteral("已取消");
      } else {
        const bridge::ClusterResult result = co_await services_.engine->lastClusterResult();
        // Tested once more since a cancel can arrive while the result is being fetched; the
        // earlier target persons are still untouched here.
        if (import_cancelled_) {
          import_status_ = QStringLiteral("已取消");
        } else if (!result.success) {
          const std::optional<QString> message =
              result.message ? std::optional<QString>(QString::fromStdString(*result.message)) : std::nullopt;
          import_status_ = message.value_or(QStringLiteral("分片失败"));
          inform(FcNotice::Severity::Error, QStringLiteral("错误"), aiEngineMessageFromText(message));
        } else if (result.totalFaces == 0) {
          // A run that finds no face stops before the swap, so it does not replace the stored
          // persons with nothing.
          import_status_ = QStringLiteral("未检测到人脸");
          inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("未检测到人脸"));
        } else {
          step(0.9, QStringLiteral("正在保存目标人物..."));
          // The last stage a cancel can no longer prevent: on the success path the flag is not
          // read again after this call.
          co_await impl_->targets->replaceTargetPersons(collected, result.clusters, result.imageResults, project_.id);
          import_progress_ = 1;
          import_status_ = QStringLiteral("完成！");
          co_await loadTargetPersonCount();
          inform(FcNotice::Severity::Success, QStringLiteral("成功"),
                 QStringLiteral("目标人物导入完成：%1 个目标人物").arg(result.totalClusters));
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure that comes after a cancel is dropped silently, as the run was to end anyway.
  if (failure && !import_cancelled_) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), formatUserError(QStringLiteral("导入失败: "), e));
      qWarning().noquote() << QStringLiteral("导入目标人物错误: ") + errorText(e);
    }
  }
  // Reached after success, cancel and reported failures alike. Were the flag left set, every later
  // import would return at its first check.
  is_importing_target_persons_ = false;
  import_cancelled_ = false;
  emitImportProgress();
  emit changed();
}

QFuture<bool> FcProjectDetailController::runSceneSplitFlow() { return runSceneSplit(); }

// Gives true only when the labels were stored and the page was still shown afterwards, and then
// not before the scene editor opened at the end has finished. A missing hook, a missing model or a
// dismissed question gives false; exceptions pass on to the caller.
AsyncTask<bool> FcProjectDetailController::runSceneSplit() {
  // A copy, because images_ may change during the waits below while the labels are matched to
  // these photos by position.
  const QList<ImageModel> photos = images_;
  if (photos.isEmpty()) {
    inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有可处理的图片"));
    co_return false;
  }
  if (!services_.engine || !services_.resolveModelFile) co_return false;
  const QString sceneModel = co_await services_.resolveModelFile(QStringLiteral("dinov2/dinov2_vits14_fp16.onnx"));
  if (!enginesInitialized()) {
    // Without the hook the model counts as not resolvable. Once the engines are initialized the
    // question is not asked at all.
    const bool resolvable = services_.isSceneModelResolvable ? co_await services_.isSceneModelResolvable() : false;
    if (!resolvable) {
      inform(FcNotice::Severity::Error, QStringLiteral("缺少模型"),
             QStringLiteral("未找到 DINOv2 场景模型，请将文件放到:\n") + sceneModel);
      co_return false;
    }
  }
  if (!shown() || !hooks_.askSceneSplitOptions) co_return false;
  const QString askTitle = project_.isSceneSplit ? QStringLiteral("重新拆分场景") : QStringLiteral("拆分场景");
  QFuture<std::optional<FcSceneSplitOptions>> asking = hooks_.askSceneSplitOptions(askTitle);
  const std::optional<FcSceneSplitOptions> options = co_await asking;
  if (!options || !shown()) co_return false;
  std::optional<QString> saliencyModel;
  // Whole-photo mode does without the saliency model and hands the engine an empty optional.
  if (options->mode != FcSceneSplitMode::whole) {
    if (!enginesInitialized()) {
      inform(FcNotice::Severity::Warning, QStringLiteral("模型未就绪"),
             QStringLiteral("按背景/按主体需显著性模型。请先在启动页完成「准备 AI 引擎」后再试。"));
      co_return false;
    }
    saliencyModel = co_await services_.resolveModelFile(QStringLiteral("u2net/u2net_human_seg_fp16.onnx"));
  }
  QStringList paths;
  QList<qint64> ids;
  // One loop fills both lists, so paths[i] and ids[i] belong to the same photo, and labels[i] can
  // later be assigned to it.
  for (const ImageModel& m : photos) {
    paths << m.path;
    ids << m.id;
  }
  qDebug().noquote() << QStringLiteral("[fc_scene_split] project=%1 photos=%2 sensitivity=%3")
                            .arg(project_.id)
                            .arg(paths.size())
                            .arg(options->sensitivity);
  const QFuture<bridge::ClusterProgress> stream = services_.engine->sceneSplitWithProgress(
      sceneModel, saliencyModel, int(options->mode), options->sensitivity, paths);
  // Photos the engine could not open come back in "其他"; which of that
  // scene's photos are unreadable is asked of the files themselves.
  auto skipped = std::make_shared<QStringList>();
  auto onFinish = [this, ids, paths, skipped]() -> QFuture<void> {
    // The coroutine is a lambda without captures that gets everything as parameters: those are
    // copied into its frame, whereas captures would live in the lambda object, which may be gone
    // before the coroutine resumes. The shared list carries the unreadable paths back to the outer
    // method.
    return [](FcProjectDetailController* self, QList<qint64> ids, QStringList paths,
              std::shared_ptr<QStringList> skipped) -> AsyncTask<void> {
      const QList<int> labels = co_await self->services_.engine->takeSceneSplitLabels();
      // A label list of another length cannot be matched by position. Throwing before the write,
      // say at 9 labels for 10 photos, leaves the stored scenes as they were.
      if (labels.size() != ids.size()) {
        throw StateError(QStringLiteral("场景拆分结果长度(%1)与图片数(%2)不一致").arg(labels.size()).arg(ids.size()));
      }
      QMap<int, int> histogram;
      QStringList others;
      for (qsizetype i = 0; i < labels.size(); ++i) {
        // Counted for the log line only.
        histogram[labels[i]] += 1;
        if (labels[i] == -1) others << paths[i];
      }
      qDebug().noquote() << QStringLiteral("[fc_scene_split] labels=%1").arg(histogram.size());
      co_await self->impl_->scenes->replaceProjectScenes(ids, labels, self->project_.id);
      if (!others.isEmpty()) *skipped = co_await findUnreadablePhotoFiles(others);
      // The project is read again after the write and before the event, so the page's own copy is
      // current when listeners react.
      co_await self->refreshProject();
      bus().emitEvent(events::kFcProjectUpdated, self->project_.id);
    }(this, ids, paths, skipped);
  };
  if (!hooks_.showSceneSplitProgress) co_return false;
  const bool saved = co_await hooks_.showSceneSplitProgress(stream, onFinish);
  if (!saved || !shown()) co_return false;
  if (skipped->isEmpty()) {
    inform(FcNotice::Severity::Success, QStringLiteral("完成"), QStringLiteral("场景拆分已保存"));
  } else {
    // With 5 unreadable photos the text names the first 3 followed by " 等", while the last field
    // carries all 5 names.
    emit notice(FcNotice{FcNotice::Severity::Warning, QStringLiteral("场景拆分已保存"),
                         QStringLiteral("%1 张照片无法读取，已归入「其他」：").arg(skipped->size()) +
                             photoFileNames(skipped->mid(0, 3)).join(QStringLiteral("、")) +
                             (skipped->size() > 3 ? QStringLiteral(" 等") : QString()),
                         photoFileNames(*skipped)});
  }
  co_await openEditScenesDialog();
  co_return true;
}

QFuture<void> FcProjectDetailController::openEditScenesDialog() { return runEditScenes(); }

AsyncTask<void> FcProjectDetailController::runEditScenes() {
  if (hooks_.showEditScenesDialog) {
    auto onResplit = [this]() -> QFuture<void> {
      return [](FcProjectDetailController* self) -> AsyncTask<void> {
        const bool split = co_await self->runSceneSplitFlow();
        // A successful split opens the editor by itself, so only a split that came to nothing
        // reopens it here, and only if the project still has scenes to edit.
        if (!split && self->shown() && self->project_.isSceneSplit) co_await self->openEditScenesDialog();
      }(this);
    };
    co_await hooks_.showEditScenesDialog(onResplit);
  }
  // Runs even without the dialog hook, and picks up whatever the editor changed in the project.
  co_await refreshProject();
}

}  // namespace zv::fc
