// Binding person photos to the unbound faces of the group photo: the face on
// each person photo is found by the engine, then photos and faces are paired
// one to one by similarity.
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "controller/face_cluster/fc_stream.h"
#include "controller/group_photo_roster/gpr_id_matching.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/errors/ai_engine_error.h"
#include "service/native/face_cluster_service.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

QString matchPathKey(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// The face chosen on one person photo.
struct ChosenFace {
  GprIdImage photo;
  bridge::FaceDetection detection;
  std::vector<float> embedding;
};

}  // namespace

AsyncTask<std::optional<bridge::ClusterResult>> GprProjectDetailController::detectPersonPhotoFaces(QStringList paths,
                                                                                                   double detectEnd,
                                                                                                   double detectStart) {
  ClusterOptions options;
  options.enableSaliencyDetection = false;
  options.useWholeImageIfNoFace = true;
  options.faceQualityThreshold = 0.4;
  QFuture<ClusterProgress> stream = faces_->clusterWithProgress(paths, true, 0.9, options);
  const int count = int(paths.size());
  const std::function<bool(const ClusterProgress&)> onItem = [this, count, detectStart,
                                                             detectEnd](const ClusterProgress& p) {
    if (cancel_requested_) return false;
    const double f = normalizedItemFraction(p.fraction);
    emitProgress(gprMatchingFaceProgressLabel(p, count), true, detectStart + f * (detectEnd - detectStart));
    return true;
  };
  co_await fc::readStream<ClusterProgress>(stream, onItem);
  if (cancel_requested_) co_return std::nullopt;
  co_return co_await faces_->getLastClusterResult();
}

namespace {

// The chosen face of every photo that shows one; a photo without is named
// in a warning and left out of the matching, and one the engine could not
// decode is counted in [unreadable].
std::vector<ChosenFace> chooseFaces(const bridge::ClusterResult& result, const QList<GprIdImage>& photos,
                                    bool byLargestBox, const std::function<void(const QString&)>& warn,
                                    int& unreadable) {
  unreadable = 0;
  QHash<QString, const bridge::ImageFaceResult*> byPath;
  for (const bridge::ImageFaceResult& r : result.imageResults) {
    const QString key = matchPathKey(QString::fromStdString(r.path));
    if (!byPath.contains(key)) byPath.insert(key, &r);
  }
  std::vector<ChosenFace> out;
  for (const GprIdImage& photo : photos) {
    const bridge::ImageFaceResult* r = byPath.value(matchPathKey(photo.storedPath), nullptr);
    if (!r || r->faces.empty()) {
      // One the engine could not decode (its header read, so it was taken)
      // is named as such, not as a photo without a face.
      if (r && r->error && !r->error->empty()) {
        warn(QStringLiteral("无法读取人物照：%1（图片已损坏或格式不受支持）").arg(photo.displayName));
        ++unreadable;
      } else {
        warn(QStringLiteral("人物照未检测到人脸：") + photo.displayName);
      }
      continue;
    }
    const std::size_t best = std::size_t(gprBestIdFaceIndex(*r, byLargestBox));
    out.push_back({photo, r->faces[best], best < r->embeddings.size() ? r->embeddings[best] : std::vector<float>{}});
  }
  return out;
}

}  // namespace

QFuture<void> GprProjectDetailController::runAppendIdMatchToExistingGroupFaces(QList<qint64> ids, double matchAt,
                                                                                double detectEnd, double detectStart,
                                                                                double saveAt,
                                                                                bool pickFaceByLargestBoxArea) {
  return appendMatchTask(std::move(ids), matchAt, detectEnd, detectStart, saveAt, pickFaceByLargestBoxArea);
}

AsyncTask<void> GprProjectDetailController::appendMatchTask(QList<qint64> ids, double matchAt, double detectEnd,
                                                            double detectStart, double saveAt, bool byLargestBox,
                                                            GprWorkbookLeftOut leftOut) {
  if (ids.isEmpty() || !ensureEngines()) co_return;
  const QList<GprIdImage> all = co_await store_repository_.listIdImages(project_.id);
  QList<GprIdImage> photos;
  for (qint64 id : ids) {
    for (const GprIdImage& i : all) {
      if (i.id == id) photos.push_back(i);
    }
  }
  if (photos.isEmpty()) co_return;
  QElapsedTimer clock;
  clock.start();
  trackEvent(QStringLiteral("group_photo_roster_task_start"));
  std::optional<QString> failure;
  std::exception_ptr failureForTracking;
  try {
    QStringList paths;
    for (const GprIdImage& p : photos) paths << p.storedPath;
    const std::optional<bridge::ClusterResult> result = co_await detectPersonPhotoFaces(paths, detectEnd, detectStart);
    if (!result) {
      emitProgress(QStringLiteral("已取消"), false, 1.0);
      co_return;
    }
    if (!result->success || result->imageResults.empty()) {
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
             result->message && !result->message->empty()
                 ? aiEngineMessageFromText(QString::fromStdString(*result->message))
                 : QStringLiteral("人物照处理失败"));
      emitProgress(QStringLiteral("完成"), false, 1.0);
      co_return;
    }
    int unreadable = 0;
    const std::vector<ChosenFace> chosen = chooseFaces(
        *result, photos, byLargestBox,
        [this](const QString& text) { inform(GprNotice::Severity::Warning, QStringLiteral("提示"), text); }, unreadable);
    int boundCount = 0;
    bool noFreeFace = true;
    if (!cancel_requested_) {
      emitProgress(QStringLiteral("与合影未绑定人脸补匹配…"), true, matchAt);
      QList<GprGroupFace> unbound;
      std::vector<std::vector<float>> faceVectors;
      for (const GprGroupFace& f : co_await store_repository_.listGroupFaces(project_.id)) {
        if (f.idImageId) continue;
        std::vector<float> v = gprFeatureFromBlob(f.feature);
        // A face without a feature can never reach the threshold.
        if (v.empty()) continue;
        unbound.push_back(f);
        faceVectors.push_back(std::move(v));
      }
      noFreeFace = unbound.isEmpty();
      if (!unbound.isEmpty()) {
        std::vector<std::vector<double>> photoVectors;
        for (const ChosenFace& c : chosen) photoVectors.push_back(gprFeatureToDoubleList(c.embedding));
        const std::vector<GprFaceAssignment> assigned = gprUniqueIdIndexPerFace(faceVectors, photoVectors);
        for (std::size_t i = 0; i < assigned.size(); ++i) {
          if (!assigned[i].photo) continue;
          ++boundCount;
          const GprIdImage& p = chosen[std::size_t(*assigned[i].photo)].photo;
          co_await store_repository_.updateGroupFaceMatch(unbound[qsizetype(i)].id, p.id, assigned[i].similarity,
                                                          p.displayName);
        }
      }
    }
    if (cancel_requested_) {
      emitProgress(QStringLiteral("已取消"), false, 1.0);
      co_return;
    }
    emitProgress(QStringLiteral("正在保存人物…"), true, saveAt);
    for (const ChosenFace& c : chosen) {
      if (cancel_requested_) break;
      const bridge::FaceBox& b = c.detection.box;
      co_await store_repository_.updateIdImageClusterFields(c.photo.id, gprFeatureBlob(c.embedding), b.x, b.y, b.width,
                                                            b.height);
    }
    if (cancel_requested_) {
      emitProgress(QStringLiteral("已取消"), false, 1.0);
      co_return;
    }
    co_await finishWith(QStringLiteral("完成"));
    TrackOptions done;
    done.result = 1;
    done.durationMs = clock.elapsed();
    trackEvent(QStringLiteral("group_photo_roster_task_finish"), done);
    const QString partly =
        gprPartialMatchText(int(photos.size()), int(photos.size()) - int(chosen.size()) - unreadable, boundCount,
                            noFreeFace, leftOut, unreadable);
    if (shown() && partly.isEmpty()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("匹配完成"));
    if (shown() && !partly.isEmpty()) inform(GprNotice::Severity::Warning, QStringLiteral("提示"), partly);
  } catch (...) {
    failureForTracking = std::current_exception();
    failure = userErrorText(failureForTracking, QStringLiteral("人物匹配失败: "));
  }
  if (failure) {
    TrackOptions failed;
    failed.result = 0;
    failed.durationMs = clock.elapsed();
    failed.errorMsg = errorText(failureForTracking).left(200);
    trackEvent(QStringLiteral("group_photo_roster_task_finish"), failed);
    inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
    emitProgress(QStringLiteral("失败"), false, 1.0);
  }
}

QFuture<void> GprProjectDetailController::matchAllIdImagesToUnmatchedGroupFacesInner(QList<GprIdImage> photos,
                                                                                 double matchAt, double detectEnd,
                                                                                 double detectStart, double saveAt) {
  return matchAllTask(std::move(photos), matchAt, detectEnd, detectStart, saveAt);
}

AsyncTask<void> GprProjectDetailController::matchAllTask(QList<GprIdImage> photos, double matchAt, double detectEnd,
                                                         double detectStart, double saveAt) {
  if (photos.isEmpty() || cancel_requested_) co_return;
  if (!co_await store_repository_.getGroupImage(project_.id)) co_return;
  const QList<GprGroupFace> faces = co_await store_repository_.listGroupFaces(project_.id);
  if (std::all_of(faces.begin(), faces.end(), [](const GprGroupFace& f) { return f.idImageId.has_value(); })) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("合影中暂无可绑定的人脸框"));
    emitProgress(QStringLiteral("完成"), false, 1.0);
    co_return;
  }
  QSet<qint64> bound;
  for (const GprGroupFace& f : faces) {
    if (f.idImageId) bound.insert(*f.idImageId);
  }
  QList<GprIdImage> candidates;
  for (const GprIdImage& p : photos) {
    if (!idStoredPathIsSynthesizedPortraitFromGroup(p.storedPath) && !bound.contains(p.id)) candidates.push_back(p);
  }
  if (candidates.isEmpty()) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
           QStringLiteral("没有可供匹配的人物照片（均已绑定合影脸或仅合影裁剪人物）"));
    emitProgress(QStringLiteral("完成"), false, 1.0);
    co_return;
  }
  QStringList paths;
  for (const GprIdImage& p : candidates) paths << p.storedPath;
  const std::optional<bridge::ClusterResult> result = co_await detectPersonPhotoFaces(paths, detectEnd, detectStart);
  if (!result) {
    emitProgress(QStringLiteral("已取消"), false, 1.0);
    co_return;
  }
  if (!result->success || result->imageResults.empty()) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
           result->message && !result->message->empty()
               ? aiEngineMessageFromText(QString::fromStdString(*result->message))
               : QStringLiteral("人物照处理失败"));
    emitProgress(QStringLiteral("完成"), false, 1.0);
    co_return;
  }
  int unreadable = 0;
  const std::vector<ChosenFace> chosen = chooseFaces(
      *result, candidates, false,
      [this](const QString& text) { inform(GprNotice::Severity::Warning, QStringLiteral("提示"), text); }, unreadable);
  QList<GprGroupFace> unbound;
  for (const GprGroupFace& f : co_await store_repository_.listGroupFaces(project_.id)) {
    if (!f.idImageId) unbound.push_back(f);
  }
  const int withoutFace = int(candidates.size()) - int(chosen.size()) - unreadable;
  if (unbound.isEmpty()) {
    if (shown())
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
             gprPartialMatchText(int(candidates.size()), withoutFace, 0, true, {}, unreadable));
    emitProgress(QStringLiteral("完成"), false, 1.0);
    co_return;
  }
  std::vector<std::vector<float>> faceVectors;
  for (const GprGroupFace& f : unbound) faceVectors.push_back(gprFeatureFromBlob(f.feature));
  std::vector<std::vector<double>> photoVectors;
  for (const ChosenFace& c : chosen) photoVectors.push_back(gprFeatureToDoubleList(c.embedding));
  const std::vector<GprFaceAssignment> assigned = gprUniqueIdIndexPerFace(faceVectors, photoVectors);
  emitProgress(QStringLiteral("与合影人脸匹配…"), true, matchAt);
  int boundCount = 0;
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    if (!assigned[i].photo) continue;
    ++boundCount;
    const GprIdImage& p = chosen[std::size_t(*assigned[i].photo)].photo;
    co_await store_repository_.updateGroupFaceMatch(unbound[qsizetype(i)].id, p.id, assigned[i].similarity,
                                                    p.displayName);
  }
  emitProgress(QStringLiteral("正在保存人物…"), true, saveAt);
  for (const ChosenFace& c : chosen) {
    if (cancel_requested_) break;
    const bridge::FaceBox& b = c.detection.box;
    co_await store_repository_.updateIdImageClusterFields(c.photo.id, gprFeatureBlob(c.embedding), b.x, b.y, b.width,
                                                          b.height);
  }
  // A stop while saving is a stop, not a finished match.
  if (cancel_requested_) {
    co_await finishWith(QStringLiteral("已取消"));
    co_return;
  }
  co_await finishWith(QStringLiteral("完成"));
  const QString partly = gprPartialMatchText(int(candidates.size()), withoutFace, boundCount, false, {}, unreadable);
  if (shown() && partly.isEmpty()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("匹配完成"));
  if (shown() && !partly.isEmpty()) inform(GprNotice::Severity::Warning, QStringLiteral("提示"), partly);
}

}  // namespace zv
