/*
 * Detects faces again on a baked photo and makes the result the photo's new working base. The
 * detection step runs one file through the engine's import pipeline and pairs the found faces with
 * the source faces by box overlap. The commit step takes that detection, clears the replacements
 * and AI edits, gives unmatched faces rows of their own and swaps the baked rows, in one
 * transaction. File changes follow the transaction, so a failed write leaves the files on disk as
 * they were. Removal deletes the files and rows again.
 */
#include "service/optimal_group_photo/ogp_image_bake_service.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/model/async_task.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_import_face_gate.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"
#include "utils/read_stream.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zv::ogp {

namespace {

// Intersection over union of two boxes given as corner and size. Two 10 by 10 boxes shifted by 5
// in x share 50 of 150, which gives 0.33 and is too little for a match. Boxes that do not overlap
// give 0, and so do two boxes without area, which would otherwise divide by zero.
double ogpBakeBoxOverlap(const bridge::FaceBox& a, const OgpFaceModel& b) {
  const double w = std::min<double>(a.x + a.width, b.x + b.width) - std::max<double>(a.x, b.x);
  const double h = std::min<double>(a.y + a.height, b.y + b.height) - std::max<double>(a.y, b.y);
  const double inter = w > 0 && h > 0 ? w * h : 0;
  const double uni = double(a.width) * a.height + b.width * b.height - inter;
  return uni > 0 ? inter / uni : 0;
}

// A coroutine that takes its arguments by value: its frame outlives the call, and a reference to
// the caller's data could dangle after the first co_await. The shared pointer keeps the engine
// alive for the same span.
AsyncTask<OgpBakedDetection> ogpBakeRedetect(std::shared_ptr<OptimalGroupPhotoService> engine, QString filePath,
                                             bool detectClosedEyes,
                                             std::function<void(double, const QString&)> onProgress,
                                             QList<OgpFaceModel> sourceFaces) {
  const auto report = [onProgress](double f, const QString& t) {
    if (onProgress) onProgress(f, t);
  };
  report(0.55, QStringLiteral("正在检测人脸…"));
  bridge::OgpImportPipelineImageInput input;
  input.path = filePath.toStdString();
  QFuture<bridge::OgpImportImageProgress> stream = engine->runImportPipelineBatch({input}, detectClosedEyes,
                                                                             kOgpImportFaceQualityGate);
  // The progress stream is awaited before the batch result is taken. Its items are not looked at;
  // they only trigger the 0.6 report.
  QFuture<bool> reading = readStream<bridge::OgpImportImageProgress>(stream, [report](const bridge::OgpImportImageProgress&) {
    report(0.6, QStringLiteral("正在检测人脸…"));
    return true;
  });
  co_await reading;
  QFuture<bridge::OgpImportPipelineBatchOutput> taking = engine->takeImportPipelineBatchResult();
  const bridge::OgpImportPipelineBatchOutput output = co_await taking;
  if (output.imageResults.empty()) throw StateError(QStringLiteral("烘焙图人脸检测失败"));
  OgpBakedDetection out;
  out.image = output.imageResults.front();
  // Without eye results `eyes` stays empty, and commit then stores new faces as not closed and
  // without an eye-open value.
  if (!output.eyeResults.empty()) out.eyes = output.eyeResults.front();
  out.match = ogpMapDetectedFacesToOriginal(out.image.faces, sourceFaces);
  co_return out;
}

}  // namespace

OgpDetectedFaceMatch ogpMapDetectedFacesToOriginal(const std::vector<bridge::FaceDetection>& detected,
                                                   const QList<OgpFaceModel>& sources) {
  OgpDetectedFaceMatch out;
  QSet<qint64> taken;
  for (int i = 0; i < int(detected.size()); ++i) {
    const OgpFaceModel* best = nullptr;
    double bestRatio = 0;
    for (const OgpFaceModel& s : sources) {
      // One source face can anchor one detection at most, so an early detection that takes a face
      // at 0.6 keeps it even if a later one overlaps it at 0.9.
      if (taken.contains(s.id)) continue;
      const double ratio = ogpBakeBoxOverlap(detected[size_t(i)].box, s);
      if (ratio > bestRatio) {
        best = &s;
        bestRatio = ratio;
      }
    }
    // A source face is marked as taken only past this check, so one that overlapped too little
    // stays free for later detections.
    if (!best || bestRatio < 0.5) continue;
    taken.insert(best->id);
    out.faceIdByIndex.insert(i, best->id);
    if (best->clusterId) out.clusterIdByIndex.insert(i, *best->clusterId);
  }
  return out;
}

OgpImageBakeService::OgpImageBakeService(AppDatabase& db, std::shared_ptr<OptimalGroupPhotoService> engine)
    : db_(db), engine_(std::move(engine)) {}

QFuture<OgpBakedDetection> OgpImageBakeService::redetect(const QString& filePath, bool detectClosedEyes,
                                                         std::function<void(double, const QString&)> onProgress,
                                                         const QList<OgpFaceModel>& sourceFaces) {
  return ogpBakeRedetect(engine_, QFileInfo(filePath).absoluteFilePath(), detectClosedEyes, std::move(onProgress),
                         sourceFaces);
}

QFuture<void> OgpImageBakeService::commit(OgpBakeCommit commit, const QString& projectFolder) {
  return db_.runWrite([commit = std::move(commit), projectFolder](SqliteConnection& c) {
    // Declared outside the transaction because the patch files of these edits are deleted after
    // it.
    QList<OgpAiInpaintEdit> flattened;
    c.transaction([&] {
      const qint64 id = commit.imageId;
      OgpReplacementRepository::removeAllForTargetFacesOnImage(c, id, commit.usesBakedFaces);
      flattened = OgpAiInpaintEditRepository::editsForImageOrdered(c, id);
      // The row goes but the patch file stays for now: if the transaction fails, the edit is still
      // in the database and needs its patch.
      for (const OgpAiInpaintEdit& e : flattened) OgpAiInpaintEditRepository::removeByIdKeepPatch(c, e.id);

      const OgpBakedDetection& d = commit.detection;
      // Starts with the matched faces and is filled up below with new rows for the others. With
      // detections 0 to 2 and matches for 0 and 2, only detection 1 is inserted, and the map then
      // covers all three.
      QHash<int, qint64> anchors = d.match.faceIdByIndex;
      // Stops at the shorter list, since a face row is inserted together with its embedding.
      for (int i = 0; i < int(d.image.faces.size()) && i < int(d.image.embeddings.size()); ++i) {
        if (anchors.contains(i)) continue;
        bool closed = false;
        std::optional<double> minOpen;
        // The two eye lists are checked for length separately, as either may be shorter than the
        // face list.
        if (d.eyes && size_t(i) < d.eyes->faceClosedEyes.size()) closed = d.eyes->faceClosedEyes[size_t(i)];
        if (d.eyes && size_t(i) < d.eyes->faceMinEyeOpen.size() && d.eyes->faceMinEyeOpen[size_t(i)]) {
          minOpen = double(*d.eyes->faceMinEyeOpen[size_t(i)]);
        }
        anchors.insert(i, OgpClusterRepository::insertOgpFaceFromPipelineDetection(
                              c, d.image.faces[size_t(i)], d.image.embeddings[size_t(i)], closed, id, minOpen));
      }
      // Baked faces are stored under the id of their baked image row, so they are removed before
      // it.
      OgpBakedFaceRepository::removeForImage(c, id);
      OgpBakedImageRepository::removeForImage(c, id);
      const auto dim = [](const std::optional<std::uint32_t>& v) -> std::optional<qint64> {
        if (!v) return std::nullopt;
        return qint64(*v);
      };
      OgpBakedImageRepository::upsert(c, commit.fileSize, dim(d.image.imageHeight), id, commit.bakedPath,
                                      dim(d.image.imageWidth));
      // Read back for the id that the baked faces are stored under. A throw here is still inside
      // the transaction and ahead of `commitFile`, so the new file is not put in place.
      const std::optional<OgpBakedImageModel> row = OgpBakedImageRepository::getByImageId(c, id);
      if (!row) throw StateError(QStringLiteral("烘焙记录写入失败"));
      OgpBakedFaceRepository::replaceForImage(c, row->id, d.match.clusterIdByIndex, d.eyes, id, d.image, anchors);
    });
    // Only after the commit: a new file in place beside rows that never
    // committed would have the edits replayed on top of their own result.
    if (commit.commitFile) commit.commitFile();
    for (const OgpAiInpaintEdit& e : flattened) {
      // Edits without a patch path, and patches that cannot be resolved, are skipped.
      if (e.patchRelpath.isEmpty()) continue;
      if (const std::optional<QString> patch = ogpResolvePatchFile(projectFolder, e.patchRelpath)) QFile::remove(*patch);
    }
  });
}

QFuture<void> OgpImageBakeService::removeBakedDataForImage(qint64 imageId, const QString& projectFolder) {
  return db_.runWrite([imageId, projectFolder](SqliteConnection& c) {
    // Both paths follow from the folder and the photo id and are checked first, so a photo without
    // baked files passes through.
    for (const QString& path : {ogpBakedImagePath(projectFolder, imageId), ogpBakedImageTempPath(projectFolder, imageId)}) {
      if (QFileInfo::exists(path)) QFile::remove(path);
    }
    // One transaction, so that baked faces and their image row disappear together.
    c.transaction([&] {
      OgpBakedFaceRepository::removeForImage(c, imageId);
      OgpBakedImageRepository::removeForImage(c, imageId);
    });
  });
}

}  // namespace zv::ogp
