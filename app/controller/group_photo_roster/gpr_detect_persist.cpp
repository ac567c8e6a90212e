// Finding the group photo's faces: recycled ones stay away, strays and lone
// faces go to the bin, the rest are seated and stored in one go.
#include <QDir>
#include <algorithm>

#include "controller/face_cluster/fc_stream.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/errors/ai_engine_error.h"
#include "service/native/face_cluster_service.h"
#include "utils/event_bus.h"
#include "utils/gpr_grid_util.h"

namespace zv {

namespace {

// Absent landmarks stay absent instead of turning into points at zero, so the layout can tell the
// two apart.
std::optional<FaceLandmark> detectionLandmark(const bridge::FaceDetection& d) {
  if (!d.landmarks) return std::nullopt;
  const auto pt = [](const bridge::F32Pair& p) { return FaceLandmark::Point{p.first, p.second}; };
  const bridge::FaceLandmark& l = *d.landmarks;
  return FaceLandmark{pt(l.leftEye), pt(l.rightEye), pt(l.nose), pt(l.leftMouth), pt(l.rightMouth)};
}

// Embeddings are matched to faces by index. When the list is shorter than the faces, the face gets
// empty bytes and is still stored.
QByteArray embeddingBytes(const ImageFaceResult& image, std::size_t index) {
  if (index >= image.embeddings.size()) return {};
  return gprFeatureBlob(image.embeddings[index]);
}

std::optional<QByteArray> landmarkBlobOf(const bridge::FaceDetection& d) {
  const std::optional<FaceLandmark> l = detectionLandmark(d);
  if (!l) return std::nullopt;
  return gprEncodeLandmarkBlob(l);
}

// Applied to both sides of a path comparison, so spelling differences do not hide a match: on
// Windows "C:\a\.\b.jpg" and "C:/a/b.jpg" become equal.
QString normalizedPath(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// Drops the given local positions from each list.
template <typename T>
void dropPositions(std::vector<T>& list, const std::vector<int>& positions) {
  // Positions refer to the list as it was passed in. Copying the survivors avoids indices shifting
  // during removal: {a, b, c, d} without {1, 2} gives {a, d}.
  std::vector<T> kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::find(positions.begin(), positions.end(), int(i)) == positions.end()) kept.push_back(list[i]);
  }
  list = std::move(kept);
}

}  // namespace

QFuture<std::pair<bool, int>> GprProjectDetailController::detectGroupFacesAndPersist(double progressEnd,
                                                                                     double progressStart) {
  return detectTask(progressEnd, progressStart);
}

// The result is whether seated faces were stored and how many faces went to the bin. A missing
// photo, a cancelled run or a failure gives {false, 0}.
AsyncTask<std::pair<bool, int>> GprProjectDetailController::detectTask(double end, double start) {
  // An empty or reversed range, such as 0.5 to 0.5, is replaced by the default one, so progress
  // can still advance.
  if (end <= start) {
    start = 0.06;
    end = 0.93;
  }
  const std::optional<GprGroupImage> image = co_await store_repository_.getGroupImage(project_.id);
  if (!image) co_return std::pair{false, 0};
  const qint64 projectId = project_.id;
  std::optional<QString> failure;
  std::pair<bool, int> outcome{false, 0};
  try {
    ClusterOptions options;
    options.enableSaliencyDetection = false;
    options.faceQualityThreshold = 0.4;
    options.faceDetectScoreThreshold = 0.4;
    options.skipClustering = true;
    QFuture<ClusterProgress> stream = faces_->clusterWithProgress({image->storedPath}, false, 0.45, options);
    const std::function<bool(const ClusterProgress&)> onItem = [this, start, end](const ClusterProgress& p) {
      if (cancel_requested_) return false;
      const double f = normalizedItemFraction(p.fraction);
      // The engine's fraction is scaled into the caller's range: with 0.06 to 0.93, a fraction of
      // 0.5 is reported as 0.495.
      emitProgress(batchItemText(p.stage, p.message, f), true, start + (end - start) * f);
      return true;
    };
    co_await fc::readStream<ClusterProgress>(stream, onItem);
    // The stream may have ended because of a cancel, so the flag is read again before the result
    // is used. Nothing has been stored yet; past this point the flag is not checked, and the
    // storing steps run through.
    if (cancel_requested_) co_return std::pair{false, 0};
    const ClusterResult result = co_await faces_->getLastClusterResult();
    if (!result.success) {
      inform(GprNotice::Severity::Error, QStringLiteral("错误"),
             result.message && !result.message->empty() ? aiEngineMessageFromText(QString::fromStdString(*result.message))
                                                         : QStringLiteral("处理失败"));
      co_return std::pair{false, 0};
    }
    // The entry is picked by its path, not its position; without a match the photo counts as
    // having no faces.
    const ImageFaceResult* found = nullptr;
    const QString wanted = normalizedPath(image->storedPath);
    for (const ImageFaceResult& r : result.imageResults) {
      if (normalizedPath(QString::fromStdString(r.path)) == wanted) {
        found = &r;
        break;
      }
    }
    if (!found || found->faces.empty()) {
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("合影上未检测到人脸"));
      co_return std::pair{false, 0};
    }
    // The faces of this copy are never trimmed or reordered. The numbers in kept, outliers and
    // singletons are all indices into it, which is how box, score and embedding are found again
    // later.
    const ImageFaceResult detected = *found;

    const QList<GprFaceRect> recycleList = co_await store_repository_.listGroupFaceRecycleBoxesForFilter(projectId);
    const std::vector<GprFaceRect> recycled(recycleList.begin(), recycleList.end());
    std::vector<int> kept;
    for (std::size_t i = 0; i < detected.faces.size(); ++i) {
      const bridge::FaceBox& b = detected.faces[i].box;
      if (!gprGroupFaceBoxSuppressedByList(recycled, b.x, b.y, b.width, b.height)) kept.push_back(int(i));
    }
    // Faces were found here, but all fall on recycled boxes, so the user is pointed to the bin
    // instead of being told there are none.
    if (kept.empty()) {
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
             QStringLiteral("合影检测人脸均在回收站记录区域内，请先在预览工具栏回收站中还原部分人脸后再重新匹配。"));
      co_return std::pair{false, 0};
    }
    // Entry i of centres and of landmarks belongs to kept[i]. The three lists must be trimmed
    // together with the same positions, or faces would get each other's seats.
    std::vector<GprFaceCentre> centres;
    GprLandmarkList landmarks;
    for (int i : kept) {
      const bridge::FaceDetection& d = detected.faces[std::size_t(i)];
      // A box at x 100 with width 40 has its centre at 120; the height goes along as the third
      // value.
      centres.push_back({d.box.x + d.box.width / 2.0, d.box.y + d.box.height / 2.0, d.box.height});
      landmarks.push_back(detectionLandmark(d));
    }
    std::vector<int> outliers;
    const std::vector<int> outlierPositions = gprLocalIndicesOfExtremeSpatialOutlierFaces(centres);
    // Positions are turned into face indices before kept is trimmed. With kept {0, 2, 5}, position
    // 1 means face 2; after the drop the same position would name face 5.
    for (int pos : outlierPositions) outliers.push_back(kept[std::size_t(pos)]);
    dropPositions(kept, outlierPositions);
    dropPositions(centres, outlierPositions);
    dropPositions(landmarks, outlierPositions);

    // With an end of 0.93 the steps from here report 0.95 for seating, 0.96 for lone faces, 0.97
    // for writing and 0.97 for the bin. The caps keep the bar below full even when end is 1.0.
    emitProgress(QStringLiteral("正在计算座次排布…"), true, std::min(end + 0.02, 0.96));
    const std::optional<int> photoHeight = image->height ? std::optional<int>(int(*image->height)) : std::nullopt;
    const std::optional<int> photoWidth = image->width ? std::optional<int>(int(*image->width)) : std::nullopt;
    std::vector<int> singletons;
    bool stored = false;
    // Taking lone faces out can change the rows of the others, so the layout is computed afresh
    // until no row holds a single face. Each repeat removes at least one face, so the loop ends
    // with the rows stored or with kept empty.
    while (!kept.empty()) {
      const std::vector<GprSeat> layout = computeGprGridLayout(centres, photoHeight, photoWidth, landmarks);
      const std::vector<int> lone = gprLocalIndicesOnSingletonGridRows(layout);
      if (lone.empty()) {
        QList<GprFaceRowInput> rows;
        for (std::size_t i = 0; i < kept.size(); ++i) {
          // Two numberings meet here: i counts the seated faces and matches layout, while k finds
          // the same face in the full detection result.
          const std::size_t k = std::size_t(kept[i]);
          const bridge::FaceDetection& d = detected.faces[k];
          GprFaceRowInput row;
          row.x = d.box.x;
          row.y = d.box.y;
          row.width = d.box.width;
          row.height = d.box.height;
          row.confidence = d.score;
          row.feature = embeddingBytes(detected, k);
          row.landmarkBlob = landmarkBlobOf(d);
          row.gridCol = layout[i].col;
          row.gridRow = layout[i].row;
          rows.push_back(row);
        }
        emitProgress(QStringLiteral("正在写入座次数据…"), true, std::min(end + 0.04, 0.98));
        co_await store_repository_.insertGroupFaces(projectId, rows);
        stored = true;
        break;
      }
      emitProgress(QStringLiteral("正在移出孤排人脸…"), true, std::min(end + 0.03, 0.96));
      // As with the outliers, the face indices must be saved before the lists are trimmed.
      for (int pos : lone) singletons.push_back(kept[std::size_t(pos)]);
      dropPositions(kept, lone);
      dropPositions(centres, lone);
      dropPositions(landmarks, lone);
    }
    const int moved = int(outliers.size() + singletons.size());
    if (moved > 0) {
      emitProgress(QStringLiteral("正在移出离群人脸…"), true, std::min(end + 0.045, 0.97));
      // No face is binned twice: outliers left kept before the loop that collects the singletons
      // began.
      std::vector<int> toBin = outliers;
      toBin.insert(toBin.end(), singletons.begin(), singletons.end());
      for (int index : toBin) {
        const bridge::FaceDetection& d = detected.faces[std::size_t(index)];
        co_await store_repository_.insertRecycledGroupFaceSnapshot(projectId, d.box.x, d.box.y, d.box.width,
                                                                   d.box.height, double(d.score),
                                                                   embeddingBytes(detected, std::size_t(index)),
                                                                   landmarkBlobOf(d));
      }
    }
    // Reached without stored rows when the loop emptied kept; those faces are in the bin by now.
    if (!stored) {
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("合影上未检测到可保留的人脸"));
    }
    // Every caller says which faces left the seating and why: a front row of
    // one is a real person, and only the recycle bin brings her back.
    if (moved > 0 && shown()) {
      QStringList why;
      if (!singletons.empty()) why << QStringLiteral("%1 张单独成排（如前排只有一人）").arg(singletons.size());
      if (!outliers.empty()) why << QStringLiteral("%1 张远离其他人脸").arg(outliers.size());
      inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
             QStringLiteral("检测到 %1 张人脸，%2 张未排入座次：%3；已移入回收站，可在预览工具栏的回收站中还原")
                 .arg(detected.faces.size())
                 .arg(moved)
                 .arg(why.join(QStringLiteral("，"))));
    }
    // Both values matter on their own: if all of three faces were binned, the outcome is {false,
    // 3}.
    outcome = {stored, moved};
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("识别合影人脸失败: "));
  }
  if (failure) {
    inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
    co_return std::pair{false, 0};
  }
  co_return outcome;
}

QFuture<void> GprProjectDetailController::deleteGroupFace(qint64 faceId) { return deleteGroupFaceTask(faceId); }

QFuture<void> GprProjectDetailController::restoreRecycledGroupFace(qint64 recycleId) { return restoreTask(recycleId); }

AsyncTask<void> GprProjectDetailController::deleteGroupFaceTask(qint64 faceId) {
  const auto it = std::find_if(group_faces_.begin(), group_faces_.end(),
                               [faceId](const GprGroupFace& f) { return f.id == faceId; });
  // An id that is not among the loaded faces is ignored, leaving store and seating untouched.
  if (it == group_faces_.end()) co_return;
  co_await store_repository_.moveGroupFaceToRecycle(*it);
  co_await reseatAfterBinChange();
}

AsyncTask<void> GprProjectDetailController::restoreTask(qint64 recycleId) {
  co_await store_repository_.restoreRecycledGroupFace(project_.id, recycleId);
  co_await reseatAfterBinChange();
}

// Shared ending of deleting and restoring a face. The reload comes before the check and the
// reseating, so that group_faces_ reflects the change to the bin.
AsyncTask<void> GprProjectDetailController::reseatAfterBinChange() {
  co_await project_repository_.updateProjectStats(project_.id);
  co_await refreshAll();
  if (!group_faces_.isEmpty()) {
    co_await reapplyGroupGridFullyAuto();
  } else {
    // With no face left there is nothing to seat, so the project event and the change signal are
    // sent from here.
    bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
    emit changed();
  }
}

}  // namespace zv
