// Naming persons from the text on their photos and from reference photos.
#include "controller/face_cluster/fc_detail_internal.h"
#include "service/errors/error_format.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_naming_rules.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_stream.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"
#include "utils/import_path_filter.h"
#include "utils/person_name_extractor/person_name_extractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace zv::fc {

namespace {

// The callback keeps the plain engine pointer, so the engine must live until the extraction that
// uses it has ended.
PersonNameExtractor::NerCall nerOf(FcFaceEngine* engine) {
  return [engine](const QStringList& lines) { return engine->chineseNerExtractPersonNames(lines); };
}

}  // namespace

// Common start of all naming runs. It clears a cancel left from an earlier run, and a false return
// means nothing stored was touched. The stored cover paths are cleared before the files, so a
// failing database call leaves the files in place.
AsyncTask<bool> FcProjectDetailController::namingPreamble(bool fileNameFlag) {
  ocr_naming_cancelled_ = false;
  // Earlier names' covers go only once this run can go ahead.
  if (!ensureModelsAndEnginesReady()) co_return false;
  co_await setFileNameAutoNamedFlag(fileNameFlag);
  co_await impl_->clusters->clearNamedCoverImagePathByProject(project_.id);
  clearNamedCoverFiles();
  co_return true;
}

QFuture<void> FcProjectDetailController::startOcrAutoNaming(bool fastOcr) { return runOcrNaming(fastOcr); }

// Wraps the scan in taking and releasing the "ocr" pack. When taking it fails, the run ends with a
// notice and without a release, since nothing was taken.
AsyncTask<void> FcProjectDetailController::runOcrNaming(bool fastOcr) {
  if (!co_await namingPreamble(false)) co_return;
  QString packError;
  try {
    if (services_.ensurePack) co_await services_.ensurePack(QStringLiteral("ocr"));
  } catch (const std::exception& e) {
    packError = formatUserError(e);
  }
  if (!packError.isNull()) {
    inform(FcNotice::Severity::Error, QStringLiteral("错误"), QStringLiteral("OCR 模型加载失败: ") + packError);
    co_return;
  }
  // The exception is parked so that the release below runs first; the rethrow then passes the
  // failure on to the caller's future.
  std::exception_ptr failure;
  try {
    co_await runOcrScan(fastOcr);
  } catch (...) {
    failure = std::current_exception();
  }
  // Every way out gives the pack back once.
  if (services_.releasePack) services_.releasePack(QStringLiteral("ocr"));
  if (failure) std::rethrow_exception(failure);
}

// False means the failure has already been reported as a notice and as final progress, so callers
// just stop. `total` serves the progress display alone: the photo scan passes 0 because it has not
// counted yet.
bool FcProjectDetailController::startNameExtractor(int total) {
  // The extractor falls back to empty word lists itself; anything that still
  // escapes it ends the run with its own message.
  QString initError;
  try {
    // A starter supplied by the services replaces the default initialization with the two word
    // lists.
    if (services_.startNameExtractor) {
      services_.startNameExtractor();
    } else {
      PersonNameExtractor::instance().initialize(services_.surnameListText, services_.englishNameListText);
    }
  } catch (const std::exception& e) {
    initError = formatUserError(e);
  } catch (...) {
    initError = QStringLiteral("未知错误");
  }
  if (initError.isNull()) return true;
  inform(FcNotice::Severity::Error, QStringLiteral("错误"), QStringLiteral("OCR 初始化失败: ") + initError);
  emitOcrProgress(0, total, QStringLiteral("OCR 初始化失败"), false);
  return false;
}

// Names each confirmed person from the text on their photos. A name of level 2 or higher is stored
// at once and ends that person's scan; lower ones are collected as votes and settled by
// voteWinner. The cancel flag is checked again around the awaits, since it can change while the
// coroutine is suspended.
AsyncTask<void> FcProjectDetailController::runOcrScan(bool fastOcr) {
  if (hooks_.openOcrNamingProgressDialog) hooks_.openOcrNamingProgressDialog();
  co_await settle(services_.dialogSettleMs);
  emitOcrProgress(0, 0, QStringLiteral("正在初始化 OCR..."), true);
  if (!startNameExtractor(0)) co_return;
  const PersonNameExtractor& extractor = PersonNameExtractor::instance();
  if (ocr_naming_cancelled_) {
    emitOcrProgress(0, 0, QStringLiteral("已取消"), false);
    co_return;
  }
  QList<ClusterModel> persons;
  for (const ClusterModel& c : co_await impl_->clusters->getProjectClusters(project_.id)) {
    if (!c.isIsolated) persons << c;
  }
  // All photo lists are loaded first, so that the total is known before scanning starts. A photo
  // shared by two persons counts twice: lists of 3 and 4 photos give 7.
  QHash<qint64, QList<ImageModel>> photosOf;
  int total = 0;
  for (const ClusterModel& c : persons) {
    photosOf.insert(c.id, co_await impl_->clusters->getClusterImages(c.id));
    total += int(photosOf.value(c.id).size());
  }
  if (total == 0) {
    emitOcrProgress(0, 0, QStringLiteral("没有可扫描的照片"), false);
    co_return;
  }
  emitOcrProgress(0, total, QStringLiteral("开始扫描..."), true);
  int done = 0;
  // Shared by all persons: a photo is read once in the run, and its text counts for the first
  // person that reaches it. Later encounters just advance `done`, which keeps the progress in step
  // with the total.
  QSet<QString> read;
  for (const ClusterModel& person : persons) {
    if (ocr_naming_cancelled_) {
      emitOcrProgress(done, total, QStringLiteral("已取消"), false);
      co_return;
    }
    const QString label = person.name ? *person.name : QStringLiteral("人物%1").arg(person.id);
    const QList<ImageModel> photos = photosOf.value(person.id);
    QStringList votes;
    std::optional<QString> chosen;
    for (int i = 0; i < photos.size(); ++i) {
      if (ocr_naming_cancelled_) {
        emitOcrProgress(done, total, QStringLiteral("已取消"), false);
        co_return;
      }
      // Shows the photo in work as number done + 1; `done` itself grows when the photo is finished
      // or skipped.
      emitOcrProgress(done + 1, total, QStringLiteral("正在扫描 %1 的第 %2 张照片").arg(label).arg(i + 1), true);
      const QString path = photos[i].path;
      if (read.contains(path)) {
        ++done;
        continue;
      }
      read.insert(path);
      if (ocr_naming_cancelled_) {
        emitOcrProgress(done + 1, total, QStringLiteral("已取消"), false);
        co_return;
      }
      QStringList lines;
      try {
        lines = co_await services_.engine->ocrDetect(path, fastOcr);
      } catch (const std::exception&) {
        // Failed recognition counts as a photo without text, so one unreadable photo does not end
        // the run.
        lines.clear();
      }
      if (lines.isEmpty()) {
        ++done;
        continue;
      }
      // Not guarded like the recognition above: an exception here leaves the scan, and
      // runOcrNaming releases the pack before passing it on.
      const ExtractedName found = co_await extractor.extractPersonName(lines, nerOf(services_.engine));
      const QString name = found.name ? found.name->trimmed() : QString();
      if (name.isEmpty()) {
        ++done;
        continue;
      }
      if (found.level >= 2) {
        co_await impl_->clusters->updateClusterName(person.id, name);
        // Counts this photo and the ones no longer needed. With 10 photos and a hit at i = 3, the
        // earlier 3 are already counted and 7 are added.
        done += int(photos.size()) - i;
        emitOcrProgress(done, total, QStringLiteral("%1 已识别为 %2").arg(label, name), true);
        chosen = name;
        break;
      }
      votes << name;
      ++done;
    }
    // Votes matter when no strong name was found. The check for votes also guarantees that
    // voteWinner returns a value to dereference.
    if (!chosen && !votes.isEmpty()) {
      const QString winner = *voteWinner(votes);
      co_await impl_->clusters->updateClusterName(person.id, winner);
      emitOcrProgress(done, total, QStringLiteral("%1 候选命名为 %2").arg(label, winner), true);
    }
  }
  // Read once, because the flag could change during the refresh below; the closing progress and
  // the success notice thus agree.
  const bool cancelled = ocr_naming_cancelled_;
  emitOcrProgress(done, total, cancelled ? QStringLiteral("已取消") : QStringLiteral("完成"), false);
  // The project is reloaded before the events go out, so listeners that look at the controller
  // find the new state.
  co_await refreshProject();
  bus().emitEvent(events::kFcClustersUpdated, project_.id);
  bus().emitEvent(events::kFcProjectUpdated, project_.id);
  if (!cancelled) inform(FcNotice::Severity::Success, QStringLiteral("完成"), QStringLiteral("OCR 命名完成"));
}

QFuture<void> FcProjectDetailController::startReferenceBasedAutoNaming(QStringList imagePaths, bool useOcr,
                                                                      bool fastOcr) {
  return runReferenceNaming(imagePaths, useOcr, fastOcr);
}

QFuture<void> FcProjectDetailController::applyNamedReferenceImagePathsFaceNaming(QList<NamedReferenceImage> references) {
  return runAvatarNaming(references);
}

namespace {

// The comparison is with lower-case endings including the dot. isFile also turns down missing
// paths and a folder named like a photo.
bool isReferenceImage(const QString& path) {
  const QString ext = lowerExtension(path);
  return (ext == ".jpg" || ext == ".jpeg" || ext == ".png") && QFileInfo(path).isFile();
}

}  // namespace

// The shared reference run: `names` gives each valid photo's name (none to
// skip it), `pickFace` the face index on its result.
AsyncTask<void> FcProjectDetailController::runReferenceNaming(QStringList imagePaths, bool useOcr, bool fastOcr) {
  // The flag is true when names come from file names, hence the negation of useOcr.
  if (!co_await namingPreamble(!useOcr)) co_return;
  QStringList valid;
  for (const QString& raw : imagePaths) {
    const QString p = raw.trimmed();
    if (!p.isEmpty() && isReferenceImage(p)) valid << p;
  }
  if (valid.isEmpty()) {
    inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有有效的图片文件"));
    co_return;
  }
  if (!shown()) co_return;
  // Set after ensurePack has succeeded, so the release at the end matches a pack really taken.
  bool packTaken = false;
  if (useOcr && services_.ensurePack) {
    // Text recognition needs the "ocr" pack loaded, as the photo-text run.
    QString packError;
    try {
      co_await services_.ensurePack(QStringLiteral("ocr"));
      packTaken = true;
    } catch (const std::exception& e) {
      packError = formatUserError(e);
    }
    if (!packError.isNull()) {
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), QStringLiteral("OCR 模型加载失败: ") + packError);
      co_return;
    }
  }
  std::exception_ptr failure;
  try {
    if (hooks_.openOcrNamingProgressDialog) hooks_.openOcrNamingProgressDialog();
    co_await settle(services_.dialogSettleMs);
    const int total = int(valid.size());
    // Early endings inside the try block set this flag instead of returning, because a co_return
    // would jump past the pack release at the end.
    bool stop = false;
    if (useOcr) {
      emitOcrProgress(0, total, QStringLiteral("正在初始化 OCR..."), true);
      if (!startNameExtractor(total)) {
        stop = true;
      } else if (ocr_naming_cancelled_) {
        emitOcrProgress(0, total, QStringLiteral("已取消"), false);
        stop = true;
      }
    }
    QList<PersonMatchFeature> features;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so it
    // must stay in scope until its task ends. Each use awaits it at once.
    auto cancelEnding = [this, total](int current) -> AsyncTask<void> {
      emitOcrProgress(current, total, QStringLiteral("已取消"), false);
      co_await refreshProject();
      bus().emitEvent(events::kFcClustersUpdated, project_.id);
      bus().emitEvent(events::kFcProjectUpdated, project_.id);
    };
    if (!stop) {
      for (const ClusterModel& c : co_await impl_->clusters->getProjectClusters(project_.id)) {
        if (c.isIsolated) continue;
        if (ocr_naming_cancelled_) {
          co_await cancelEnding(0);
          stop = true;
          break;
        }
        // The representative face's feature is preferred. Without one, the person's most confident
        // face is used, a missing confidence counting as 0. A person with neither is left out of
        // the matching.
        std::optional<std::vector<float>> f;
        if (c.representativeFace && c.representativeFace->feature && !c.representativeFace->feature->isEmpty()) {
          f = blobToEmbedding(*c.representativeFace->feature);
        } else {
          const QList<FaceModel> faces = co_await impl_->clusters->getClusterFaces(c.id);
          // Points into `faces`, so the feature is decoded before that list goes out of scope.
          const FaceModel* best = nullptr;
          for (const FaceModel& face : faces) {
            if (!best || face.confidence.value_or(0) > best->confidence.value_or(0)) best = &face;
          }
          if (best && best->feature) f = blobToEmbedding(*best->feature);
        }
        if (f) features << PersonMatchFeature{*f, c.id};
      }
    }
    if (!stop && features.isEmpty()) {
      emitOcrProgress(0, total, QStringLiteral("没有可匹配的人物（需先完成分片）"), false);
      stop = true;
    }
    QList<NamingReference> references;
    for (int k = 0; !stop && k < total; ++k) {
      if (ocr_naming_cancelled_) {
        co_await cancelEnding(k);
        stop = true;
        break;
      }
      emitOcrProgress(k, total, QStringLiteral("检测人脸 %1/%2").arg(k + 1).arg(total), true);
      FcClusterOptions options;
      options.useWholeImageIfNoFace = true;
      // A set 0.0 is passed to the engine, whereas an empty option would not be sent.
      options.faceQualityThreshold = 0.0f;
      QStringList one;
      // One photo per engine run, so the result taken below belongs to photo k and a cancel can
      // take effect between photos.
      one << valid[k];
      // The callback returns false once the run is cancelled, which stops the reading. The flag is
      // tested again below because it may be set just as the stream ends.
      QFuture<bool> detecting = readStream<bridge::ClusterProgress>(
          services_.engine->clusterWithProgress(one, true, 0.9, options),
          [this](const bridge::ClusterProgress&) { return !ocr_naming_cancelled_; });
      const bool ended = co_await detecting;
      if (!ended || ocr_naming_cancelled_) {
        co_await cancelEnding(k);
        stop = true;
        break;
      }
      // Has to come after the stream has ended and before the next photo's run replaces the
      // result.
      const bridge::ClusterResult result = co_await services_.engine->lastClusterResult();
      if (!result.success || result.imageResults.empty()) continue;
      // The first entry is the fallback; an entry with the same path is preferred. Both paths are
      // cleaned first, so a//b.jpg equals a/b.jpg.
      const bridge::ImageFaceResult* entry = &result.imageResults.front();
      for (const bridge::ImageFaceResult& r : result.imageResults) {
        if (QDir::cleanPath(QString::fromStdString(r.path)) == QDir::cleanPath(valid[k])) entry = &r;
      }
      if (entry->faces.empty()) continue;
      // The face with the highest score stands for the photo; on a tie the earlier one stays.
      size_t best = 0;
      for (size_t i = 1; i < entry->faces.size(); ++i) {
        if (entry->faces[i].score > entry->faces[best].score) best = i;
      }
      // Faces and embeddings are matched by index, so a face without its embedding cannot be
      // compared and the photo is skipped.
      if (best >= entry->embeddings.size()) continue;
      QString name;
      if (useOcr) {
        QStringList lines;
        try {
          // Text is read after a usable face was found, so photos without one cost no recognition.
          // A failure here leaves the name empty and the photo out.
          lines = co_await services_.engine->ocrDetect(valid[k], fastOcr);
        } catch (const std::exception&) {
          lines.clear();
        }
        if (!lines.isEmpty()) {
          const ExtractedName found =
              co_await PersonNameExtractor::instance().extractPersonName(lines, nerOf(services_.engine));
          name = found.name ? found.name->trimmed() : QString();
        }
      } else {
        // Drops just the last ending: "a.b.jpg" gives the name "a.b".
        name = QFileInfo(valid[k]).completeBaseName().trimmed();
      }
      // k is unique per photo, which the matching relies on to use each reference once.
      if (!name.isEmpty()) references << NamingReference{entry->embeddings[best], valid[k], name, k};
    }
    if (!stop) {
      const QString doneText = useOcr ? QStringLiteral("OCR 命名完成：%1 个") : QStringLiteral("文件名命名完成：%1 个");
      QFuture<void> finishing = finishReferenceNaming(features, total, references, useOcr, doneText);
      co_await finishing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (packTaken && services_.releasePack) services_.releasePack(QStringLiteral("ocr"));
  if (failure) std::rethrow_exception(failure);
}

// Like the run by file name, but the names come with the photos and no text is recognized, so no
// pack is taken and plain returns are fine. Persons without a representative feature are left out
// here, with no search through their other faces.
AsyncTask<void> FcProjectDetailController::runAvatarNaming(QList<NamedReferenceImage> input) {
  if (!co_await namingPreamble(true)) co_return;
  QList<NamedReferenceImage> valid;
  for (const NamedReferenceImage& r : input) {
    const QString path = r.imagePath.trimmed();
    const QString name = r.name.trimmed();
    // Both path and name must be non-empty after trimming; the trimmed values are the ones used
    // from here on.
    if (!path.isEmpty() && !name.isEmpty() && isReferenceImage(path)) valid << NamedReferenceImage{path, name};
  }
  if (valid.isEmpty()) {
    inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有有效的参考图片"));
    co_return;
  }
  if (!shown()) co_return;
  if (hooks_.openOcrNamingProgressDialog) hooks_.openOcrNamingProgressDialog();
  co_await settle(services_.dialogSettleMs);
  const int total = int(valid.size());
  QList<PersonMatchFeature> features;
  for (const ClusterModel& c : co_await impl_->clusters->getProjectClusters(project_.id)) {
    if (c.isIsolated) continue;
    if (c.representativeFace && c.representativeFace->feature && !c.representativeFace->feature->isEmpty()) {
      features << PersonMatchFeature{blobToEmbedding(*c.representativeFace->feature), c.id};
    }
  }
  if (features.isEmpty()) {
    emitOcrProgress(0, total, QStringLiteral("没有可匹配的人物（需先完成分片）"), false);
    co_return;
  }
  QList<NamingReference> references;
  for (int k = 0; k < total; ++k) {
    if (ocr_naming_cancelled_) {
      emitOcrProgress(k, total, QStringLiteral("已取消"), false);
      co_await refreshProject();
      bus().emitEvent(events::kFcClustersUpdated, project_.id);
      bus().emitEvent(events::kFcProjectUpdated, project_.id);
      co_return;
    }
    emitOcrProgress(k, total, QStringLiteral("检测人脸 %1/%2").arg(k + 1).arg(total), true);
    FcClusterOptions options;
    options.useWholeImageIfNoFace = true;
    options.faceQualityThreshold = 0.0f;
    QStringList one;
    one << valid[k].imagePath;
    // The callback lets the stream run to its end, so a cancel takes effect at the top of the next
    // round and not in the middle of a photo.
    QFuture<bool> detecting = readStream<bridge::ClusterProgress>(
        services_.engine->clusterWithProgress(one, true, 0.9, options), [](const bridge::ClusterProgress&) { return true; });
    co_await detecting;
    const bridge::ClusterResult result = co_await services_.engine->lastClusterResult();
    if (!result.success || result.imageResults.empty() || result.imageResults.front().faces.empty()) continue;
    const bridge::ImageFaceResult& entry = result.imageResults.front();
    size_t best = 0;
    auto area = [](const bridge::FaceDetection& d) { return double(d.box.width) * d.box.height; };
    // The largest box wins and the score decides between equal areas: a 100 x 100 face with score
    // 0.7 beats a 50 x 50 one with 0.99. The reference run above goes by score alone.
    for (size_t i = 1; i < entry.faces.size(); ++i) {
      const double a = area(entry.faces[i]), b = area(entry.faces[best]);
      if (a > b || (a == b && entry.faces[i].score > entry.faces[best].score)) best = i;
    }
    if (best < entry.embeddings.size()) references << NamingReference{entry.embeddings[best], valid[k].imagePath, valid[k].name, k};
  }
  co_await finishReferenceNaming(features, total, references, false, QStringLiteral("协助命名（头像匹配）：%1 个"));
}

// Last stage of both reference runs: matches faces to persons, stores the names and reports.
// `doneText` needs a %1 for the number of persons named. Persons without a match are not written
// to.
AsyncTask<void> FcProjectDetailController::finishReferenceNaming(QList<PersonMatchFeature> features, int total,
                                                                 QList<NamingReference> references, bool useOcr,
                                                                 QString doneText) {
  // Shared ending: final progress, reload, then the events. The message is held by reference,
  // which works because each call is awaited within the same statement.
  auto endWith = [this, total](const QString& message) -> AsyncTask<void> {
    emitOcrProgress(total, total, message, false);
    co_await refreshProject();
    bus().emitEvent(events::kFcClustersUpdated, project_.id);
    bus().emitEvent(events::kFcProjectUpdated, project_.id);
  };
  if (references.isEmpty()) {
    co_await endWith(QStringLiteral("没有可用的参考图（需检测到人脸且名字有效）"));
    co_return;
  }
  int count = 0;
  for (const NamingMatch& m : matchReferencesToPersons(references, features)) {
    std::optional<QString> cover;
    // A run by recognized text stores no cover. Otherwise the photo is copied before the database
    // row is written, so a failed copy throws and leaves that row unchanged, while persons handled
    // earlier keep their new names.
    if (!useOcr) cover = copyNamedCover(m.clusterId, m.name, m.imagePath);
    co_await impl_->clusters->updateClusterNameWithNamedCoverPath(m.clusterId, m.name, cover);
    ++count;
  }
  // The matches are stored by now, so a cancel at this point changes the closing message and drops
  // the success notice but undoes no names.
  if (ocr_naming_cancelled_) {
    co_await endWith(QStringLiteral("已取消"));
    co_return;
  }
  co_await endWith(QStringLiteral("完成（匹配 %1 个人物）").arg(count));
  inform(FcNotice::Severity::Success, QStringLiteral("完成"), doneText.arg(count));
}

// Copies the photo into the project's named_covers folder and returns the new path. A source that
// has vanished gives no cover and lets the naming go on, while folder and copy failures throw.
std::optional<QString> FcProjectDetailController::copyNamedCover(qint64 personId, const QString& name,
                                                                 const QString& sourcePath) {
  if (!QFileInfo(sourcePath).isFile()) return std::nullopt;
  const QString folder = QDir(project_.path).filePath(QStringLiteral("named_covers"));
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建目录: ") + folder);
  QString ext = QFileInfo(sourcePath).suffix().toLower();
  if (ext.isEmpty()) ext = QStringLiteral("jpg");
  // Person 12 named 甲 with a .JPG source gets 12_甲.jpg. The id keeps persons with the same name
  // apart.
  const QString target = QDir(folder).filePath(
      QStringLiteral("%1_%2.%3").arg(personId).arg(sanitizeExportName(name, QStringLiteral("cluster"))).arg(ext));
  // Tested before the removal and the copy, so neither can act on a path outside the folder.
  if (!isStrictlyInside(folder, target)) throw FileSystemError(QStringLiteral("封面路径超出项目目录"));
  // QFile::copy does not overwrite, so an older cover of the same name has to go first.
  if (QFileInfo::exists(target)) QFile::remove(target);
  if (!QFile::copy(sourcePath, target)) throw FileSystemError(QStringLiteral("无法复制文件: ") + sourcePath);
  return target;
}

}  // namespace zv::fc
