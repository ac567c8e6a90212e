// The clustering runs of the project-detail controller, plain and against
// the project's target persons.
#include "controller/face_cluster/fc_detail_internal.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_stream.h"
#include "data/face_cluster/fc_sql.h"
#include "service/errors/ai_engine_error.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonObject>

namespace zv::fc {

namespace {

// The counts the clustered view shows: persons in its list, suspected
// clusters under their own heading, each named.
QString personsFoundText(const bridge::ClusterResult& result) {
  int persons = 0, suspected = 0;
  for (const bridge::FaceCluster& c : result.clusters) {
    // The unassigned group is neither a person nor a suspected cluster. With clusters {plain,
    // plain, isolated, unassigned} the text names 2 persons and 1 suspected cluster.
    if (c.isUnassigned) continue;
    ++(c.isIsolated ? suspected : persons);
  }
  QString text = QStringLiteral("%1 个人脸，%2 个人物").arg(result.totalFaces).arg(persons);
  if (suspected > 0) text += QStringLiteral("，%1 个疑似分类").arg(suspected);
  return text;
}

// The photos the engine could not read, by file name, in the run's order.
QStringList unreadablePhotoNames(const std::vector<bridge::ImageFaceResult>& results) {
  QStringList names;
  for (const bridge::ImageFaceResult& r : results) {
    if (r.error) names << QFileInfo(QString::fromStdString(r.path)).fileName();
  }
  return names;
}

// "；2 张照片无法读取：a.jpg、b.jpg", at most five names; empty for none.
QString unreadablePhotosText(const QStringList& names) {
  if (names.isEmpty()) return {};
  // The number covers all names though five at most are listed: 7 names give "7 张", five file
  // names and then " 等".
  QString text = QStringLiteral("；%1 张照片无法读取：").arg(names.size()) + names.mid(0, 5).join(QStringLiteral("、"));
  if (names.size() > 5) text += QStringLiteral(" 等");
  return text;
}

}  // namespace

QFuture<void> FcProjectDetailController::startClustering(bool enableSaliencyDetection, double faceQualityThreshold) {
  return runClustering(false, enableSaliencyDetection, faceQualityThreshold);
}

QFuture<void> FcProjectDetailController::startClusteringWithTargetPersons(bool enableSaliencyDetection,
                                                                         double faceQualityThreshold) {
  return runClustering(true, enableSaliencyDetection, faceQualityThreshold);
}

// Checks the preconditions, streams the engine's progress, then fetches, stores and reports the
// result. The early returns all come before is_clustering_ is set, so they have no state to undo.
// An error while reading the target persons leaves through the returned future; a std::exception
// from the engine call onwards becomes an error notice instead.
AsyncTask<void> FcProjectDetailController::runClustering(bool withTargets, bool enableSaliencyDetection,
                                                         double faceQualityThreshold) {
  if (is_clustering_) co_return;
  if (images_.isEmpty()) {
    inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有可处理的图片"));
    co_return;
  }
  std::vector<std::vector<float>> embeddings;
  QList<qint64> sentPersons;
  if (withTargets) {
    const QList<TargetPersonModel> persons = co_await impl_->targets->getProjectTargetPersons(project_.id);
    if (persons.isEmpty()) {
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有目标人物，请先导入目标人物"));
      co_return;
    }
    for (const TargetPersonModel& person : persons) {
      // A person without a usable face is passed over silently; the run goes on with the others.
      if (!person.face || !person.face->feature || person.face->feature->isEmpty()) continue;
      // The blob holds 4-byte floats: 2048 bytes make 512 values, whereas 2050 leave a remainder
      // of 2 and the person is skipped.
      if (person.face->feature->size() % 4 != 0) {
        qWarning().noquote() << QStringLiteral("目标人物特征长度非法，已跳过 personId=%1").arg(person.id);
        continue;
      }
      embeddings.push_back(blobToEmbedding(*person.face->feature));
      // Kept in step with `embeddings`, so entry i of both lists is the same person. Persons A, B
      // and C with no face for B give two embeddings and {A, C}; a skip must leave both lists
      // alone.
      sentPersons << person.id;
    }
    if (embeddings.empty()) {
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("目标人物特征数据无效"));
      co_return;
    }
  }
  // This call ends after asking for the models; the clustering does not continue by itself once
  // they are ready.
  if (!enginesInitialized()) {
    ensureModelsAndEnginesReady();
    co_return;
  }
  // Checked here because the page may have closed during the target query above.
  if (!shown() || !services_.engine) co_return;
  if (hooks_.openClusterProgressDialog) hooks_.openClusterProgressDialog();
  co_await settle(services_.dialogSettleMs);

  is_clustering_ = true;
  clustering_cancelled_ = false;
  clustering_progress_ = 0;
  clustering_status_ = QStringLiteral("正在处理…");
  emitProgress();
  emit changed();

  QElapsedTimer stopwatch;
  stopwatch.start();
  const qint64 startMs = nowMs();
  // Ties the start and finish events of one run together: project 7 started at 1000 ms gives
  // "fc_7_1000".
  const QString taskId = QStringLiteral("fc_%1_%2").arg(project_.id).arg(startMs);
  QStringList paths;
  // The list is fixed at the start, so the engine input, the photo counts and the paths removed
  // from error texts agree even if images_ changes during an await.
  for (const ImageModel& image : images_) paths << image.path;
  // Takes `fields` by value so that the module and task id can be added to a copy. Without a
  // tracking service it does nothing.
  auto track = [this, taskId](const QString& event, QVariantMap fields) {
    if (!services_.track) return;
    fields.insert(QStringLiteral("module"), QStringLiteral("face_cluster"));
    fields.insert(QStringLiteral("taskId"), taskId);
    services_.track(event, fields);
  };
  track(QStringLiteral("face_cluster_task_start"),
        {{"eventProps", QVariantMap{{"photo_count", int(paths.size())}}}});

  // Without saliency detection the engine gets no threshold at all, not a zero.
  const std::optional<float> saliency = enableSaliencyDetection ? std::optional<float>(0.65f) : std::nullopt;
  std::exception_ptr failure;
  try {
    QFuture<bridge::ClusterProgress> stream;
    if (withTargets) {
      stream = services_.engine->clusterWithTargetPersonsProgress(enableSaliencyDetection, paths, saliency, embeddings,
                                                                  float(faceQualityThreshold));
    } else {
      FcClusterOptions options;
      options.enableSaliencyDetection = enableSaliencyDetection;
      options.saliencyThreshold = saliency;
      options.faceQualityThreshold = float(faceQualityThreshold);
      stream = services_.engine->clusterWithProgress(paths, false, 0.55, options);
    }
    // Runs for each progress record; returning false stops the reading, which is how a cancel
    // takes effect during the stream.
    QFuture<bool> reading = readStream<bridge::ClusterProgress>(stream, [this](const bridge::ClusterProgress& p) {
      if (clustering_cancelled_) return false;
      clustering_progress_ = p.fraction;
      clustering_status_ = QString::fromStdString(p.message);
      emitProgress();
      emit changed();
      return true;
    });
    const bool ended = co_await reading;
    // The flag is tested as well as the stream's end, because a cancel after the last record finds
    // no further callback to stop.
    if (!ended || clustering_cancelled_) {
      clustering_status_ = QStringLiteral("已取消");
      emitProgress();
      emit changed();
    } else {
      // The stream carries progress alone; the clusters are fetched separately once it has ended.
      const bridge::ClusterResult result = co_await services_.engine->lastClusterResult();
      if (clustering_cancelled_) {
        // A cancel that arrives while the result is fetched still stores nothing.
        clustering_status_ = QStringLiteral("已取消");
        emitProgress();
      } else if (!result.success) {
        const std::optional<QString> message =
            result.message ? std::optional<QString>(QString::fromStdString(*result.message)) : std::nullopt;
        inform(FcNotice::Severity::Error, QStringLiteral("错误"), aiEngineMessageFromText(message));
      } else if (result.totalFaces == 0) {
        inform(FcNotice::Severity::Warning, QStringLiteral("提示"),
               withTargets ? QStringLiteral("未检测到匹配目标人物的人脸") : QStringLiteral("未检测到人脸"));
      } else {
        clustering_progress_ = 0.95;
        clustering_status_ = QStringLiteral("正在保存数据...");
        emitProgress();
        emit changed();
        // No list marks a plain run. A target run passes just the persons whose embeddings were
        // sent, in the same order, so clusters can be matched to them.
        const std::optional<QList<qint64>> savedTargets =
            withTargets ? std::optional<QList<qint64>>(sentPersons) : std::nullopt;
        QFuture<void> saving =
            impl_->clusters->saveClusterResult(result.clusters, result.imageResults, project_.id, savedTargets);
        co_await saving;
        clustering_progress_ = 1;
        clustering_status_ = QStringLiteral("完成！");
        emitProgress();
        emit changed();
        // The controller's own project is refreshed before the event tells others to look at the
        // new data.
        co_await refreshProject();
        bus().emitEvent(events::kFcProjectUpdated, project_.id);
        const int count = int(paths.size());
        const QStringList unreadable = unreadablePhotoNames(result.imageResults);
        // Only unreadable photos count as failed; a readable photo without a face is a success.
        // With 10 photos and 2 unreadable, the event reports 8 successes and 2 failures.
        const int failCount = int(unreadable.size());
        track(QStringLiteral("face_cluster_task_finish"),
              {{"result", 1},
               {"durationMs", stopwatch.elapsed()},
               {"eventProps", QVariantMap{{"input_count", count},
                                          {"output_count", count - failCount},
                                          {"success_count", count - failCount},
                                          {"photo_count", count},
                                          {"fail_count", failCount},
                                          {"face_detected_count", qulonglong(result.totalFaces)},
                                          {"cluster_count", qulonglong(result.totalClusters)}}}});
        inform(FcNotice::Severity::Success, QStringLiteral("成功"),
               (withTargets ? QStringLiteral("按目标人物分片完成：") : QStringLiteral("分片完成：")) +
                   personsFoundText(result) +
                   unreadablePhotosText(unreadable));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // An exception after a cancel is dropped: the user ended the run, so it is neither tracked nor
  // shown as an error.
  if (failure && !clustering_cancelled_) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      // The tracked text has its paths replaced, while the log line below keeps the full error.
      const QString text = withoutPaths(errorText(e), paths);
      track(QStringLiteral("face_cluster_task_finish"),
            {{"result", 0}, {"durationMs", stopwatch.elapsed()}, {"errorMsg", text.left(200)}});
      // The error is rebuilt from the cleaned text, so the original message with its paths is not
      // handed to tracking.
      if (isAiEngineInferenceFailed(e) && services_.trackAiEngineError) services_.trackAiEngineError(DataError(text));
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), aiEngineUserMessage(e, QStringLiteral("分片失败: ")));
      qWarning().noquote() << (withTargets ? QStringLiteral("按目标人物聚类错误: ") : QStringLiteral("聚类错误: ")) +
                                  errorText(e);
    }
  }
  // Reached by finished, cancelled and reported failed runs alike. Until the flag is cleared,
  // another start returns at once.
  is_clustering_ = false;
  clustering_cancelled_ = false;
  emitProgress();
  emit changed();
}

}  // namespace zv::fc
