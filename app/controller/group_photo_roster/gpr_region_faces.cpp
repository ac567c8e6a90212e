// Faces the first search missed: the framed region is cut out, searched
// again with lower thresholds, and what is new is stored and seated.
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <numeric>

#include "controller/face_cluster/fc_stream.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/native/face_cluster_service.h"
#include "service/errors/ai_engine_error.h"
#include "service/native/image_operations.h"
#include "utils/event_bus.h"
#include "utils/gpr_grid_util.h"

namespace zv {

namespace {

// Applied twice in addFacesTask: first to the rectangle as it arrives, in the units of the stored
// photo size, then again after scaling to photo pixels and clipping to the photo. A side of
// exactly 48 passes.
constexpr double kMinRegionSide = 48;

// JPEG pixels of the cut back to photo pixels.
struct CropMapping {
  // Holds the origin and size of the cut in photo pixels and the size of the JPEG written from it,
  // which may differ. With originX 1000, regionWidth 400 and jpegWidth 800, x(200) gives 1000 +
  // 200 * 400 / 800 = 1100 and w(200) gives 100. A JPEG side below 1 counts as scale 1, which
  // avoids a division by zero.
  bridge::GprCropRegionJpegResult cut;
  double x(double v) const { return cut.originX + (cut.jpegWidth < 1 ? v : v * cut.regionWidth / cut.jpegWidth); }
  double y(double v) const {
    return cut.originY + (cut.jpegHeight < 1 ? v : v * cut.regionHeight / cut.jpegHeight);
  }
  // Lengths scale like positions but leave the origin out; adding it would make a box wider by its
  // distance from the photo's edge.
  double w(double v) const { return cut.jpegWidth < 1 ? v : v * cut.regionWidth / cut.jpegWidth; }
  double h(double v) const { return cut.jpegHeight < 1 ? v : v * cut.regionHeight / cut.jpegHeight; }
};

// All five points are mapped or none: an empty input stays empty, and the caller then leaves the
// row's landmark blob unset.
std::optional<FaceLandmark> mapLandmarkFromCrop(const std::optional<bridge::FaceLandmark>& l, const CropMapping& m) {
  if (!l) return std::nullopt;
  const auto pt = [&m](const bridge::F32Pair& p) { return FaceLandmark::Point{m.x(p.first), m.y(p.second)}; };
  return FaceLandmark{pt(l->leftEye), pt(l->rightEye), pt(l->nose), pt(l->leftMouth), pt(l->rightMouth)};
}

// A found face's centre in photo pixels lies in the framed box (left and
// top edges included).
bool centreInFrame(const bridge::FaceDetection& d, const CropMapping& m, const QRectF& framed) {
  const double cx = m.x(d.box.x) + m.w(d.box.width) / 2;
  const double cy = m.y(d.box.y) + m.h(d.box.height) / 2;
  return cx >= framed.left() && cx < framed.right() && cy >= framed.top() && cy < framed.bottom();
}

// Lets two spellings of one path compare equal, such as "a//b" and "a/b". It works on the text
// alone and resolves no symbolic links.
QString cleanPath(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

}  // namespace

// Each axis has its own scale. With a stored size of 1000 x 500 and a photo of 2000 x 1000, the
// region (100, 50, 60, 60) becomes (200, 100, 120, 120). A stored side of zero or less returns the
// region unscaled. Nothing is clipped here; the caller does that.
QRectF GprProjectDetailController::mapUiRectToImagePixels(const QRectF& region, double storedW, double storedH,
                                                          double pixelW, double pixelH) {
  if (storedW <= 0 || storedH <= 0 || (storedW == pixelW && storedH == pixelH)) return region;
  const double sx = pixelW / storedW;
  const double sy = pixelH / storedH;
  return QRectF(region.left() * sx, region.top() * sy, region.width() * sx, region.height() * sy);
}

// Measures the photo itself and corrects the stored size if it differs; an unset stored width or
// height counts as different. The correction reloads group_image_, so a caller that needs the old
// size must copy it before awaiting this.
AsyncTask<std::pair<int, int>> GprProjectDetailController::ensureGroupImagePixelSize(QString storedPath) {
  QFuture<bridge::ImageDimensions> asked;
  if (services_.imageDimensions) {
    asked = services_.imageDimensions(storedPath);
  } else {
    asked = getImageDimensions(storedPath);
  }
  const bridge::ImageDimensions d = co_await asked;
  const int w = int(d.width);
  const int h = int(d.height);
  if (group_image_ && (group_image_->width != qint64(w) || group_image_->height != qint64(h))) {
    co_await store_repository_.updateGroupImageDimensions(project_.id, w, h);
    group_image_ = co_await store_repository_.getGroupImage(project_.id);
  }
  co_return std::pair{w, h};
}

QFuture<void> GprProjectDetailController::addFacesInSelectedRegion(QRectF region) { return addFacesTask(region); }

// The region is taken by value because the coroutine goes on after the caller's rectangle may be
// gone. Exceptions caught in the main block end as an error notice, so the future alone does not
// tell whether faces were added.
AsyncTask<void> GprProjectDetailController::addFacesTask(QRectF region) {
  if (is_busy_ || !group_image_) co_return;
  if (!ensureEngines()) co_return;
  const auto tooSmall = [this] {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("框选区域过小，请拖大后再试"));
  };
  // Checked before the busy flag is set, so this return has no state to put back.
  if (region.width() < kMinRegionSide || region.height() < kMinRegionSide) {
    tooSmall();
    co_return;
  }
  // Set before the first suspension, so that a second call arriving while this one waits returns
  // at the top. The block below leaves through breaks and branches, not co_return, so that the
  // common tail clears the flag.
  is_busy_ = true;
  cancel_requested_ = false;
  emit changed();
  if (shown()) {
    if (services_.openProgressDialog) services_.openProgressDialog();
    co_await settle(services_.dialogSettleMs);
  }
  // The cut goes to a folder only this user can enter, under a name nobody
  // can guess, and both go away on every way out.
  QTemporaryDir privateDir;
  // Declared after the folder, so it is destroyed before it. Each round of the search replaces the
  // file, which deletes the previous cut.
  std::unique_ptr<QTemporaryFile> jpeg;
  bool cancelled = false;
  std::optional<QString> failure;
  try {
    // Size and path are copied now because ensureGroupImagePixelSize may replace group_image_ with
    // the measured size. Read afterwards, both sizes would be equal and a box drawn against the
    // old size would not be scaled.
    const double storedW = std::clamp(double(group_image_->width.value_or(1)), 1.0, 99999.0);
    const double storedH = std::clamp(double(group_image_->height.value_or(1)), 1.0, 99999.0);
    const QString photo = group_image_->storedPath;
    emitProgress(QStringLiteral("正在读取合影尺寸…"), true, 0.05);
    const auto [pw, ph] = co_await ensureGroupImagePixelSize(photo);
    // A box reaching over the edge keeps only its part on the photo and is measured again: 100
    // pixels wide from x = -60 leaves 40, which is refused.
    const QRectF framed =
        mapUiRectToImagePixels(region, storedW, storedH, pw, ph).intersected(QRectF(0, 0, pw, ph));
    if (framed.width() < kMinRegionSide || framed.height() < kMinRegionSide) {
      if (shown()) tooSmall();
    } else {
      if (!privateDir.isValid()) throw std::runtime_error("临时文件夹无法创建");
      ClusterOptions options;
      options.enableSaliencyDetection = false;
      options.faceQualityThreshold = 0.28;
      options.faceDetectScoreThreshold = 0.28;
      // Only boxes, scores, landmarks and embeddings are read from the result, so no grouping is
      // needed.
      options.skipClustering = true;
      const std::function<bool(const ClusterProgress&)> onItem = [this](const ClusterProgress& p) {
        if (cancel_requested_) return false;
        // Recognition fills the bar from 0.18 to 0.92, with a fraction of 0.5 giving 0.55; writing
        // follows at 0.94. A further round sets the bar back to 0.1.
        const double f = normalizedItemFraction(p.fraction);
        emitProgress(batchItemText(p.stage, p.message, f), true, 0.18 + 0.74 * f);
        return true;
      };
      // A face that fills its cut escapes the detector, and a wide cut lets
      // weak boxes of the surroundings in: the close cut first, a wider one
      // and then the box alone while no face found lies inside the box.
      ClusterResult result;
      std::optional<ImageFaceResult> found;
      bridge::GprCropRegionJpegResult cut{};
      // The share is the margin added on each side. A box from 300 to 500 is cut as 276 to 524,
      // then 200 to 600, then 300 to 500. Near the photo's edge the margin is cut off, not moved
      // to the other side. After the loop, found and cut both belong to the last round run.
      for (const double share : {0.12, 0.5, 0.0}) {
        const double mx = framed.width() * share;
        const double my = framed.height() * share;
        const double left = std::clamp(framed.left() - mx, 0.0, double(pw));
        const double top = std::clamp(framed.top() - my, 0.0, double(ph));
        const double right = std::clamp(framed.right() + mx, 0.0, double(pw));
        const double bottom = std::clamp(framed.bottom() + my, 0.0, double(ph));
        jpeg = std::make_unique<QTemporaryFile>(
            privateDir.filePath(QStringLiteral("gpr_add_face_%1_XXXXXX.jpg").arg(project_.id)));
        // Opening creates the file and fixes its random name; closing lets the cutter write to
        // that path while the object still owns the file and deletes it later.
        if (!jpeg->open()) throw std::runtime_error("临时文件无法创建");
        jpeg->close();
        const QString cutPath = jpeg->fileName();
        emitProgress(QStringLiteral("正在裁切框选区域…"), true, 0.1);
        QFuture<bridge::GprCropRegionJpegResult> cutting;
        if (services_.cropRegionToJpeg) {
          cutting = services_.cropRegionToJpeg(photo, left, top, right - left, bottom - top, cutPath);
        } else {
          cutting = cropImageRegionToJpeg(photo, left, top, right - left, bottom - top, cutPath);
        }
        cut = co_await cutting;
        emitProgress(QStringLiteral("正在识别框选区域人脸…"), true, 0.18);
        QFuture<ClusterProgress> stream = faces_->clusterWithProgress({cutPath}, false, 0.45, options);
        co_await fc::readStream<ClusterProgress>(stream, onItem);
        // Leaves before the result is fetched, so nothing from a cancelled run is used.
        if (cancel_requested_) break;
        result = co_await faces_->getLastClusterResult();
        // Cleared each round, so that faces of an earlier cut are never mapped with the origin and
        // scale of this one.
        found.reset();
        for (const ImageFaceResult& r : result.imageResults) {
          if (cleanPath(QString::fromStdString(r.path)) == cleanPath(cutPath)) found = r;
        }
        // A failed run is not retried with another cut; its message is reported after the loop.
        if (!result.success) break;
        const CropMapping m{cut};
        if (found && std::any_of(found->faces.begin(), found->faces.end(),
                                 [&](const bridge::FaceDetection& d) { return centreInFrame(d, m, framed); })) {
          break;
        }
      }
      // Up to here no face has been written. A cancel arriving later does not stop the storing,
      // only the matching that follows it.
      if (cancel_requested_) {
        cancelled = true;
        emitProgress(QStringLiteral("已取消"), false, 1.0);
      } else {
        if (!result.success) {
          inform(GprNotice::Severity::Error, QStringLiteral("错误"),
                 result.message && !result.message->empty() ? aiEngineMessageFromText(QString::fromStdString(*result.message))
                                                             : QStringLiteral("识别失败"));
        } else if (!found || found->faces.empty()) {
          inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("框选区域内未检测到人脸"));
        } else {
          const ImageFaceResult detected = *found;
          const QList<GprFaceRect> recycleList =
              co_await store_repository_.listGroupFaceRecycleBoxesForFilter(project_.id);
          const std::vector<GprFaceRect> recycled(recycleList.begin(), recycleList.end());
          std::vector<GprFaceRect> known;
          // These boxes are in photo pixels, as are the mapped finds they are compared with.
          for (const GprGroupFace& f : group_faces_) known.push_back({f.x, f.y, f.width, f.height});
          const CropMapping m{cut};
          QList<GprFaceRowInput> rows;
          // Counts only finds that repeat a known or recycled face. Boxes outside the frame or too
          // small are dropped uncounted, which decides between the two messages when no row is
          // left.
          int skipped = 0;
          // Surest first, so that a weaker box inside a face already taken
          // (a cheek or an ear of a neighbour) is not taken as a face of its own.
          std::vector<std::size_t> order(detected.faces.size());
          // Indices are sorted instead of the faces, because embeddings are looked up by the
          // face's original position.
          std::iota(order.begin(), order.end(), std::size_t(0));
          std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return detected.faces[a].score > detected.faces[b].score;
          });
          const auto centreInside = [](const std::vector<GprFaceRect>& boxes, double cx, double cy) {
            return std::any_of(boxes.begin(), boxes.end(), [&](const GprFaceRect& b) {
              return cx >= b.x && cx < b.x + b.width && cy >= b.y && cy < b.y + b.height;
            });
          };
          // Faces framed together stand at about one distance: a box under
          // half the side of the largest one inside the box is a false find
          // (hair, a hand, the background).
          double largestSide = 0;
          for (const bridge::FaceDetection& d : detected.faces) {
            // Only faces centred in the frame set the measure, so a large neighbour in a wide cut
            // cannot push out the framed face. With a largest side of 120, a box of 59 is dropped
            // and one of 60 stays.
            if (centreInFrame(d, m, framed)) largestSide = std::max(largestSide, std::max(m.w(d.box.width), m.h(d.box.height)));
          }
          for (const std::size_t i : order) {
            const bridge::FaceDetection& d = detected.faces[i];
            if (std::max(m.w(d.box.width), m.h(d.box.height)) < 0.5 * largestSide) continue;
            const GprFaceRect box{m.x(d.box.x), m.y(d.box.y), m.w(d.box.width), m.h(d.box.height)};
            const double cx = box.x + box.width / 2;
            const double cy = box.y + box.height / 2;
            if (!centreInFrame(d, m, framed)) continue;
            // Recycled boxes are checked too, so a face the user removed does not come back
            // through a new frame.
            if (centreInside(known, cx, cy) ||
                gprGroupFaceBoxSuppressedByList(known, box.x, box.y, box.width, box.height) ||
                gprGroupFaceBoxSuppressedByList(recycled, box.x, box.y, box.width, box.height)) {
              ++skipped;
              continue;
            }
            // An accepted box counts as known at once, so a weaker box on the same face later in
            // the order is skipped.
            known.push_back(box);
            GprFaceRowInput row;
            row.x = box.x;
            row.y = box.y;
            row.width = box.width;
            row.height = box.height;
            row.confidence = d.score;
            // There may be fewer embeddings than faces; a face without one is stored with an empty
            // feature.
            row.feature = i < detected.embeddings.size() ? gprFeatureBlob(detected.embeddings[i]) : QByteArray();
            const std::optional<FaceLandmark> l = mapLandmarkFromCrop(d.landmarks, m);
            if (l) row.landmarkBlob = gprEncodeLandmarkBlob(l);
            rows.push_back(row);
          }
          if (rows.isEmpty()) {
            inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
                   skipped == 0 ? QStringLiteral("框选区域内未检测到可添加的人脸")
                                : QStringLiteral("检测到的人脸均与已有记录重复"));
          } else {
            emitProgress(QStringLiteral("正在写入人脸…"), true, 0.94);
            co_await store_repository_.appendGroupFaces(project_.id, rows);
            co_await project_repository_.updateProjectStats(project_.id);
            // Reloads group_faces_ with the new rows, which the layout below needs, as it seats
            // all faces of the photo again and not just the added ones.
            co_await refreshAll();
            if (!group_faces_.isEmpty()) {
              std::vector<GprFaceCentre> centres;
              std::vector<GprGridFace> grid;
              for (const GprGroupFace& f : group_faces_) {
                centres.push_back({f.x + f.width / 2, f.y + f.height / 2, f.height});
                grid.push_back(f.gridFace());
              }
              // Both lists follow the order of group_faces_, and the photo's height is passed
              // before its width.
              co_await batchPersistGroupGridLayout(
                  computeGprGridLayout(centres, ph, pw, gprLandmarksFromGroupFaces(grid)));
            }
            bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
            emit changed();
            QString text = QStringLiteral("已添加 %1 个人脸").arg(rows.size());
            if (skipped >= 1) text += QStringLiteral("，已跳过 %1 个重复").arg(skipped);
            inform(GprNotice::Severity::Success, QStringLiteral("成功"), text);
            // The new faces may be people whose photos found no face yet.
            if (shown() && !cancel_requested_) {
              const QList<GprIdImage> photos = co_await store_repository_.listIdImages(project_.id);
              // Matching runs only if some photo that was not made from the group photo still has
              // no face. It is then given the whole list, not just the waiting photos.
              const bool waiting = std::any_of(photos.begin(), photos.end(), [this](const GprIdImage& p) {
                return !idStoredPathIsSynthesizedPortraitFromGroup(p.storedPath) && !idImageHasGroupFaceMatch(p.id);
              });
              if (shown() && !cancel_requested_ && waiting) {
                emitProgress(QStringLiteral("正在与人物库匹配…"), true, 0.95);
                co_await matchAllTask(photos, 0.992, 0.99, 0.95, 0.998);
                // A cancel during matching keeps the added faces and only suppresses the closing
                // progress message.
                cancelled = cancel_requested_;
              }
            }
          }
        }
      }
    }
  } catch (...) {
    // Covers every step of the block; rows already appended are not taken back here.
    failure = userErrorText(std::current_exception(), QStringLiteral("添加人脸失败: "));
  }
  if (failure) inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
  jpeg.reset();
  is_busy_ = false;
  // Also sent after a failure or a refused box, so the progress ends there too. A cancelled add
  // has sent its own closing message, or leaves that to the matching.
  if (!cancelled) emitProgress(QStringLiteral("完成"), false, 1.0);
  cancel_requested_ = false;
  emit changed();
}

}  // namespace zv
