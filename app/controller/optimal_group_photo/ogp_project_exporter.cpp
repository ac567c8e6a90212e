/*
 * Exports photos by replaying their stored edits onto the working base and writing a JPEG, a
 * layered PSD or a material pack. A job walks the photos of its scope one by one: it checks that
 * the base can be read, reserves an output name, counts the replacements for the progress text and
 * then runs the single-photo chain, which gathers the edits again and branches by format. The JPEG
 * branch builds a partial file in the order picture, strokes, EXIF, and renames it last. The steps
 * are coroutines that wait on the engine, the database and pool threads, so the exporter is
 * checked again before its members are used after a wait. Unreadable photos are skipped, while
 * other errors end the job.
 */
#include "controller/optimal_group_photo/ogp_project_exporter.h"

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/model/model_init_manager.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_fusion_compose_service.h"
#include "service/optimal_group_photo/ogp_fusion_timeline.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zv::ogp {

namespace {

void ogpExportEnsureParentDir(const QString& path) {
  const QString parent = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(parent)) throw StateError(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(parent));
}

int ogpExportClampQuality(int quality) { return std::clamp(quality, 1, 100); }

AppDatabase& ogpExportDatabase(OgpProjectDetailController& detail) { return detail.database(); }

// A job resumes after each engine or file step; its page may have gone meanwhile.
void ogpExportAlive(const QPointer<OgpProjectExporter>& self) {
  // Throwing, rather than returning a flag, unwinds the whole chain of waiting coroutines. Call it
  // after a wait and before touching this object or the detail controller.
  if (!self) throw StateError(QStringLiteral("项目已关闭"));
}

// The photographer's own file: a camera RAW file rather than its working JPEG.
QString ogpExportUserFile(const OgpImageModel& image) {
  // A source path of blanks counts as none, and the working file's path is used.
  return image.sourcePath && !image.sourcePath->trimmed().isEmpty() ? *image.sourcePath : image.path;
}

// Whether a decoder recognises the file and its size, read off this thread
// from its header only.
QFuture<bool> ogpExportReadable(const QString& path) {
  return QtConcurrent::run([path] {
    QImageReader reader(path);
    // A recognised format may still not tell its size, so the size is tested as well.
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
  });
}

// A JPEG is written beside its final name and moved there whole.
QString ogpExportPartialPath(const QString& outputPath) {
  // "/out/a.b.jpg" becomes "/out/.a.b.partial.jpg". Staying in the same folder keeps both names on
  // one file system, which a plain rename needs.
  const QFileInfo f(outputPath);
  return f.dir().filePath(QStringLiteral(".") + f.completeBaseName() + QStringLiteral(".partial.jpg"));
}

void ogpExportMoveIntoPlace(const QString& partial, const QString& outputPath) {
  std::error_code error;
  // Replaces a file already at the final name. The overload with an error code does not throw for
  // a failed rename, which leaves the chance to remove the partial file first.
  std::filesystem::rename(std::filesystem::path(partial.toStdString()), std::filesystem::path(outputPath.toStdString()),
                          error);
  if (error) {
    QFile::remove(partial);
    throw StateError(QStringLiteral("写入文件失败：") + QDir::toNativeSeparators(outputPath));
  }
}

bridge::OgpAiInpaintCropContext ogpExportCropContextOf(const OgpAiInpaintEdit& e) {
  bridge::OgpAiInpaintCropContext c;
  c.cropLeft = e.cropLeft;
  c.cropTop = e.cropTop;
  c.cropWidth = e.cropWidth;
  c.cropHeight = e.cropHeight;
  c.selectionLeft = e.selectionLeft;
  c.selectionTop = e.selectionTop;
  c.selectionWidth = e.selectionWidth;
  c.selectionHeight = e.selectionHeight;
  c.uploadScale = e.uploadScale;
  // The clamp must come before the cast: -1 turned into an unsigned 32-bit value would be
  // 4294967295.
  c.uploadPatchWidth = quint32(std::max<qint64>(0, e.uploadPatchWidth));
  c.uploadPatchHeight = quint32(std::max<qint64>(0, e.uploadPatchHeight));
  c.apiOutputWidth = quint32(std::max<qint64>(0, e.apiOutputWidth));
  c.apiOutputHeight = quint32(std::max<qint64>(0, e.apiOutputHeight));
  return c;
}

}  // namespace

QString ogpExportFormatLabel(OgpExportFormat format) {
  switch (format) {
    case OgpExportFormat::jpg:
      return QStringLiteral("JPG");
    case OgpExportFormat::psd:
      return QStringLiteral("PSD");
    case OgpExportFormat::materialPack:
      return QStringLiteral("素材包");
  }
  // Reached only by a value outside the enum.
  return {};
}

OgpProjectExporter::OgpProjectExporter(OgpProjectDetailController* detail, OgpExportServices services, QObject* parent)
    : QObject(parent), detail_(detail), services_(std::move(services)) {
  // Services that were passed in are kept and only the empty ones get a default. The engine ends
  // up set either way, and engine() dereferences it without a test.
  if (!services_.engine) services_.engine = std::make_shared<OptimalGroupPhotoService>();
  if (!services_.buildReplaceOps) {
    QPointer<OgpProjectDetailController> d(detail);
    // The image id is not needed here, because the controller works from the pairs alone. A closed
    // project is reported through a failed future, so callers meet it where they await.
    services_.buildReplaceOps = [d](qint64, QList<OgpReplacementPair> pairs) {
      if (!d) {
        return QtFuture::makeExceptionalFuture<std::vector<bridge::OgpReplaceOp>>(
            std::make_exception_ptr(StateError(QStringLiteral("项目已关闭"))));
      }
      return d->buildReplaceOpsForPairs(std::move(pairs));
    };
  }
  // Must come after the block above: the lambda copies buildReplaceOps as it is now, so an empty
  // function would be copied if the order were reversed.
  if (!services_.buildComposeSteps) {
    QPointer<OgpProjectDetailController> d(detail);
    services_.buildComposeSteps = [d, build = services_.buildReplaceOps](qint64 imageId, QList<OgpReplacementPair> pairs,
                                                                       QList<OgpAiInpaintEdit> edits) {
      const QString folder = d ? d->project().path : QString();
      // The compose service asks for operations by pairs only, so the image id is bound in here.
      OgpBuildReplaceOps forImage = [build, imageId](const QList<OgpReplacementPair>& p) { return build(imageId, p); };
      return OgpFusionComposeService::buildComposeSteps(forImage, folder, ogpMergeFusionTimeline(edits, pairs));
    };
  }
  if (!services_.waitLivePortraitPack) {
    services_.waitLivePortraitPack = [] {
      return ModelInitManager::instance().waitPackReady(QStringLiteral("live_portrait"));
    };
  }
}

// Work that needs the controller goes through this and fails with an exception once it is gone,
// whereas the plain queries below test detail_ and answer with zero, false or nothing.
OgpProjectDetailController& OgpProjectExporter::detail() const {
  if (!detail_) throw StateError(QStringLiteral("项目已关闭"));
  return *detail_;
}

OptimalGroupPhotoService& OgpProjectExporter::engine() const { return *services_.engine; }

int OgpProjectExporter::imageCount() const { return detail_ ? int(detail_->images().size()) : 0; }

bool OgpProjectExporter::imageIsEdited(qint64 imageId) const {
  return detail_ && detail_->imageIsEdited(imageId);
}

int OgpProjectExporter::editedImageCount() const {
  if (!detail_) return 0;
  int n = 0;
  for (const OgpImageModel& image : detail_->images()) n += imageIsEdited(image.id) ? 1 : 0;
  return n;
}

QList<qint64> OgpProjectExporter::exportSelectedImageIds() const {
  QList<qint64> ids;
  if (!detail_ || detail_->images().isEmpty()) return ids;
  const QList<OgpImageModel>& images = detail_->images();
  // An index of -1 or one past the end is pulled to the first or last photo, so a non-empty
  // project yields at least one id.
  ids << images[std::clamp(detail_->selectedIndex(), 0, int(images.size()) - 1)].id;
  QList<int> further(detail_->multiSelectedIndices().begin(), detail_->multiSelectedIndices().end());
  // Sorted to give list order. With photo 2 current and 0, 2 and 5 also selected, the result holds
  // the ids of photos 2, 0 and 5, since the id test drops the repeat.
  std::sort(further.begin(), further.end());
  for (int i : further) {
    if (i >= 0 && i < images.size() && !ids.contains(images[i].id)) ids << images[i].id;
  }
  return ids;
}

std::optional<QString> OgpProjectExporter::defaultExportDirectoryForImageIds(const QList<qint64>& ids) const {
  if (ids.isEmpty() || !detail_) return std::nullopt;
  // The hash has no dependable order, so this list remembers which folder was met first.
  QStringList order;
  QHash<QString, int> counts;
  for (const OgpImageModel& image : detail_->images()) {
    if (!ids.contains(image.id)) continue;
    const QString path = image.sourcePath.value_or(image.path).trimmed();
    if (path.isEmpty()) continue;
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).path();
    if (!counts.contains(folder)) order << folder;
    ++counts[folder];
  }
  QString best;
  int bestCount = 0;
  for (const QString& folder : order) {
    // Strictly greater, so a tie keeps the earlier folder: photos in A, B, B, A count 2 and 2, and
    // A wins.
    if (counts.value(folder) > bestCount) {
      best = folder;
      bestCount = counts.value(folder);
    }
  }
  // Only the winner is tested on disk. If it no longer exists there is no proposal, and the
  // runner-up is not tried.
  if (best.isEmpty() || !QFileInfo(best).isDir()) return std::nullopt;
  return best;
}

// The indices come out in list order, whatever the order of selectedIds, and ids that are no
// longer in the project match nothing.
QList<int> OgpProjectExporter::indicesForExportScope(PrExportScope scope, const QList<qint64>& selectedIds) const {
  QList<int> out;
  if (!detail_) return out;
  const QList<OgpImageModel>& images = detail_->images();
  for (int i = 0; i < images.size(); ++i) {
    const qint64 id = images[i].id;
    bool take = false;
    switch (scope) {
      case PrExportScope::all:
        take = true;
        break;
      case PrExportScope::selected:
        take = selectedIds.contains(id);
        break;
      case PrExportScope::edited:
        take = imageIsEdited(id);
        break;
      case PrExportScope::unedited:
        take = !imageIsEdited(id);
        break;
    }
    if (take) out << i;
  }
  return out;
}

// Spreads the count over the fractions from 0.02 to 0.93, a span of 0.91. Rounding up means a face
// counts as soon as its share begins: with 4 faces, 0.03 gives 1 and 0.5 gives 0.48 / 0.91 * 4 =
// 2.11, so 3.
int OgpProjectExporter::replacedFaceCount(int total, double fraction) {
  if (total <= 0) return 0;
  if (fraction >= 0.93) return total;
  if (fraction <= 0.02) return 0;
  return std::clamp(int(std::ceil((fraction - 0.02) / 0.91 * total)), 0, total);
}

QString OgpProjectExporter::progressSubtitle(int position, int count, int replaced, int total) {
  return QStringLiteral("正在导出第%1/%2张：已替换%3/%4个人脸").arg(position).arg(count).arg(replaced).arg(total);
}

QString OgpProjectExporter::uniqueOutputPath(const QString& folder, const QString& name, const QString& extension,
                                             QSet<QString>& used) {
  // A material pack passes no extension and gets a bare folder name without a trailing dot.
  const QString suffix = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;
  for (int n = 1;; ++n) {
    const QString file = (n == 1 ? name : name + QStringLiteral("_%1").arg(n)) + suffix;
    const QString path = QDir(folder).filePath(file);
    // The disk alone is not enough, because a name may be handed out before its file exists. Lower
    // case makes "A.jpg" and "a.jpg" clash, as they do on file systems that ignore case.
    if (used.contains(file.toLower()) || QFileInfo::exists(path)) continue;
    used.insert(file.toLower());
    return path;
  }
}

QFuture<OgpExportJobResult> OgpProjectExporter::runExportJob(const QString& folder, PrExportScope scope,
                                                             OgpExportFormat format, int quality, int maxSide,
                                                             const QList<qint64>& selectedIds,
                                                             OgpExportProgress onProgress) {
  return exportToDirectory(folder, scope, format, quality, maxSide, selectedIds, std::move(onProgress));
}

QFuture<OgpExportJobResult> OgpProjectExporter::exportToDirectory(const QString& folder, PrExportScope scope,
                                                                  OgpExportFormat format, int quality, int maxSide,
                                                                  const QList<qint64>& selectedIds,
                                                                  OgpExportProgress onProgress) {
  return runExport(folder, scope, format, quality, maxSide, selectedIds, std::move(onProgress));
}

void OgpProjectExporter::stopExport() {
  // The flag belongs to the running job; with no job there is none, and the call does nothing.
  if (stop_) *stop_ = true;
}

AsyncTask<OgpExportJobResult> OgpProjectExporter::runExport(QString folder, PrExportScope scope,
                                                            OgpExportFormat format, int quality, int maxSide,
                                                            QList<qint64> selectedIds, OgpExportProgress onProgress) {
  OgpExportJobResult result;
  const QList<int> indices = indicesForExportScope(scope, selectedIds);
  // An empty scope ends here, before the folder is created or the job is registered as running.
  if (indices.isEmpty()) co_return result;
  if (!QDir().mkpath(folder)) throw StateError(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder));
  // A copy, because the indices were taken from this list and must keep pointing at the same
  // photos if the project changes during the job.
  const QList<OgpImageModel> images = detail().images();
  const int n = int(indices.size());
  const double step = 1.0 / n;
  QPointer<OgpProjectExporter> self(this);
  const auto report = [onProgress](double fraction, const QString& text) {
    if (onProgress) onProgress(fraction, text);
  };
  // Each job has its own flag, shared by the coroutine, the stop callback below and stop_, so it
  // stays valid for whichever of them lives longest.
  auto stop = std::make_shared<bool>(false);
  stop_ = stop;
  const RunningExportScope running(QStringLiteral("最佳合照导出"), n, [stop] { *stop = true; });
  // Only this job's own request is forgotten when it ends.
  struct Forget {
    // The exporter may be gone when the job ends, hence the QPointer. The flags are compared by
    // address: if another job has started, stop_ holds that job's flag, and clearing it would make
    // that job impossible to stop.
    QPointer<OgpProjectExporter> exporter;
    std::shared_ptr<bool> stop;
    ~Forget() {
      if (exporter && exporter->stop_ == stop) exporter->stop_.reset();
    }
  } forget{self, stop};
  // Names are given out once per job: two photos whose names differ only
  // in their extension would otherwise write one output.
  QSet<QString> used;
  for (int i = 0; i < n; ++i) {
    // Tested only between photos. A stop that arrives during the last photo therefore finds the
    // job finished, and the result is not marked as stopped.
    if (*stop) {
      result.stopped = true;
      break;
    }
    const OgpImageModel image = images[indices[i]];
    const QString own = ogpExportUserFile(image);
    // Each photo owns an equal slice of the bar. With 4 photos the second starts at 0.25, and a
    // fraction of 0.5 within it reports 0.25 + 0.25 * 0.5 = 0.375.
    const double base = double(i) / n;
    QFuture<bool> checking = ogpExportReadable(detail().workBaseAbsPathFor(image));
    const bool readable = co_await checking;
    ogpExportAlive(self);
    if (!readable) {
      result.unreadable << QFileInfo(own).fileName();
      // A skipped photo still counts as handled for the running-exports entry, though not in
      // result.written.
      running.progress(i + 1);
      continue;
    }
    const QString name = QFileInfo(own).completeBaseName();
    const QString extension = format == OgpExportFormat::jpg   ? QStringLiteral("jpg")
                              : format == OgpExportFormat::psd ? QStringLiteral("psd")
                                                               : QString();
    const QString output = uniqueOutputPath(folder, name, extension, used);
    std::exception_ptr failure;
    int m = 0;
    try {
      // Gathered here only for the number of replacements, which the progress text needs before
      // the export starts.
      QFuture<OgpExportEdits> gathering = gatherEdits(image.id);
      const OgpExportEdits counted = co_await gathering;
      ogpExportAlive(self);
      m = int(counted.replaceOps.size());
      report(base, progressSubtitle(i + 1, n, replacedFaceCount(m, 0), m));
      OgpExportProgress sub;
      // A JPEG without replacements leaves this callback empty, so only the start and the end of
      // its slice are reported.
      if (m > 0 || format != OgpExportFormat::jpg) {
        // The text passed by the chain is ignored in favour of the counting subtitle.
        sub = [report, base, step, i, n, m](double p, const QString&) {
          report(base + step * p, progressSubtitle(i + 1, n, replacedFaceCount(m, p), m));
        };
      }
      QFuture<void> exporting = exportSingleImage(format, image.id, maxSide, sub, output, quality);
      co_await exporting;
    } catch (...) {
      failure = std::current_exception();
    }
    // Checked before the stored failure, so a closed project is reported as such and not as a
    // fault of this photo.
    ogpExportAlive(self);
    if (failure) {
      throw StateError(QStringLiteral("导出 %1 时失败：%2").arg(QFileInfo(own).fileName(), formatUserError(failure)));
    }
    report(base + step, progressSubtitle(i + 1, n, replacedFaceCount(m, 1), m));
    running.progress(i + 1);
    ++result.written;
    // Set once, by the first photo actually written, so skipped ones before it do not matter.
    if (!result.first) result.first = output;
  }
  co_return result;
}

QFuture<void> OgpProjectExporter::exportSingleImage(OgpExportFormat format, qint64 imageId, int maxSide,
                                                    OgpExportProgress onProgress, const QString& outputPath,
                                                    int quality) {
  return runChain(format, imageId, maxSide, std::move(onProgress), outputPath, quality);
}

QFuture<OgpExportEdits> OgpProjectExporter::gatherEdits(qint64 imageId) { return gather(imageId); }

AsyncTask<OgpExportEdits> OgpProjectExporter::gather(qint64 imageId) {
  QPointer<OgpProjectExporter> self(this);
  // Must be known before the query, because it is handed to it and affects which pairs are read.
  QFuture<bool> bakedAsk = detail().imageUsesBakedFaces(imageId);
  const bool baked = co_await bakedAsk;
  ogpExportAlive(self);
  const QString projectFolder = detail().project().path;
  struct Rows {
    QList<OgpReplacementPair> pairs;
    QList<OgpAiInpaintEdit> edits;
    QStringList names;
    std::vector<bridge::OgpAiInpaintPriorEdit> prior;
  };
  // Patch files are checked for existence on the database's thread, with the rows.
  QFuture<Rows> reading = ogpExportDatabase(detail()).read([imageId, baked, projectFolder](SqliteConnection& c) {
    Rows r;
    r.pairs = OgpReplacementRepository::pairsForImageOrdered(c, imageId, baked);
    r.edits = OgpAiInpaintEditRepository::editsForImageOrdered(c, imageId);
    for (int k = 0; k < r.pairs.size(); ++k) {
      const std::optional<QString> name = OgpClusterRepository::clusterNameForFaceId(c, r.pairs[k].targetFaceId);
      // Unnamed people are numbered by their place among the pairs, starting at 1. One name is
      // added per pair, which keeps names and pairs in step.
      r.names << name.value_or(QStringLiteral("人物%1").arg(k + 1));
    }
    for (const OgpAiInpaintEdit& e : r.edits) {
      if (e.patchRelpath.isEmpty()) continue;
      const std::optional<QString> patch = ogpResolvePatchFile(projectFolder, e.patchRelpath);
      // An edit whose patch is gone is left out of the prior edits but stays in r.edits, so the
      // two lists can differ in length.
      if (!patch) continue;
      r.prior.push_back({patch->toStdString(), ogpExportCropContextOf(e)});
    }
    return r;
  });
  Rows rows = co_await reading;
  ogpExportAlive(self);
  OgpExportEdits out;
  out.pairs = rows.pairs;
  out.aiEdits = rows.edits;
  out.layerNames = rows.names;
  out.priorEdits = std::move(rows.prior);
  // A photo with only AI edits skips this and keeps an empty operation list.
  if (!out.pairs.isEmpty()) {
    if (!services_.buildReplaceOps) throw StateError(QStringLiteral("人脸替换数据无法导出"));
    QFuture<std::vector<bridge::OgpReplaceOp>> building = services_.buildReplaceOps(imageId, out.pairs);
    out.replaceOps = co_await building;
    ogpExportAlive(self);
  }
  if (!out.timelineEmpty() && services_.buildComposeSteps) {
    QFuture<std::vector<bridge::OgpFusionComposeStep>> composing =
        services_.buildComposeSteps(imageId, out.pairs, out.aiEdits);
    out.steps = co_await composing;
    ogpExportAlive(self);
  }
  co_return out;
}

AsyncTask<void> OgpProjectExporter::runChain(OgpExportFormat format, qint64 imageId, int maxSide,
                                             OgpExportProgress onProgress, QString outputPath, int quality) {
  QPointer<OgpProjectExporter> self(this);
  // The strokes are read further down by a call that does not wait, so they have to be loaded
  // first.
  QFuture<void> strokesLoading = detail().ensureCloneStampStrokesLoaded(imageId);
  co_await strokesLoading;
  ogpExportAlive(self);
  QFuture<std::optional<OgpImageModel>> resolving = detail().resolveImage(imageId);
  const std::optional<OgpImageModel> image = co_await resolving;
  ogpExportAlive(self);
  if (!image) throw StateError(QStringLiteral("图片不存在"));
  // The value is not used here; the wait stands before the preview size is read below.
  QFuture<OgpLogicalSize> sizing = detail().ensureWorkBaseLogical(*image);
  co_await sizing;
  ogpExportAlive(self);
  QFuture<OgpExportEdits> gathering = gatherEdits(imageId);
  const OgpExportEdits edits = co_await gathering;
  ogpExportAlive(self);
  const QString base = detail().workBaseAbsPathFor(*image);
  // The caller may pass no callback. Composing calls its callback without a test, and calling an
  // empty std::function throws, so a function that does nothing stands in.
  const OgpExportProgress engineProgress = onProgress ? onProgress : [](double, const QString&) {};
  // A negative limit becomes 0, which means no resizing; cast directly it would turn into a huge
  // number.
  const quint32 limit = quint32(std::max(0, maxSide));

  if (format == OgpExportFormat::psd || format == OgpExportFormat::materialPack) {
    const QSizeF preview = detail().previewContentSizeFor(*image);
    ogpExportEnsureParentDir(outputPath);
    std::vector<bridge::OgpCloneStampStroke> strokes;
    for (const OgpCloneStampStroke& s : detail().cloneStampStrokesFor(imageId)) strokes.push_back(s.toBridge());
    if (format == OgpExportFormat::psd) {
      QFuture<void> packReady = services_.waitLivePortraitPack();
      co_await packReady;
      ogpExportAlive(self);
      QFuture<QString> writing = engine().exportLayeredPsd(base, edits.replaceOps, edits.layerNames, outputPath, limit,
                                                           strokes, preview.width(), preview.height(), edits.steps,
                                                           engineProgress);
      co_await writing;
      co_return;
    }
    QFuture<QString> packing = engine().exportMaterialPack(base, edits.replaceOps, edits.layerNames, outputPath, limit,
                                                           preview.width(), preview.height(), edits.priorEdits,
                                                           engineProgress);
    co_await packing;
    ogpExportAlive(self);
    // The pack's engine writer knows no strokes: they go onto its base image.
    const QString packBase = ogpMaterialPackBaseImagePath(outputPath, image->path);
    // The empty or real callback is passed as it came, since the painting step tests it.
    co_await bakeCloneStrokesOntoExport(imageId, packBase, quality, onProgress);
    co_return;
  }

  co_await writeJpeg(*image, base, edits, maxSide, onProgress, outputPath, quality);
}

AsyncTask<void> OgpProjectExporter::writeJpeg(OgpImageModel image, QString base, OgpExportEdits edits, int maxSide,
                                              OgpExportProgress onProgress, QString outputPath, int quality) {
  QPointer<OgpProjectExporter> self(this);
  ogpExportEnsureParentDir(outputPath);
  // Composed, then painted with its strokes, then given its EXIF: all on a
  // file of its own, so a stop or a crash never leaves half of it in place.
  const QString partial = ogpExportPartialPath(outputPath);
  const QString own = ogpExportUserFile(image);
  const OgpExportProgress engineProgress = onProgress ? onProgress : [](double, const QString&) {};
  // The exception is kept so that the partial file can be removed in one place, whichever step
  // failed, before it is thrown on.
  std::exception_ptr failure;
  try {
    if (edits.steps.empty()) {
      // Also a photo whose AI edits all lost their patches: its base is what
      // the engine would have composed, and a job reporting success must
      // leave a file for it.
      co_await writeWorkBase(base, own, maxSide, partial, quality);
    } else {
      co_await composeExportToFile(base, edits, maxSide, engineProgress, partial, quality);
    }
    ogpExportAlive(self);
    co_await bakeCloneStrokesOntoExport(image.id, partial, quality, onProgress);
    ogpExportAlive(self);
    if (own != image.path) {
      // A camera RAW file's working JPEG carries none of the camera's EXIF.
      QFuture<void> exif = engine().copyExifToJpegFromSource(partial, own);
      try {
        co_await exif;
      } catch (...) {
        qWarning().noquote() << QStringLiteral("OGP 导出未能带上 EXIF：") + QDir::toNativeSeparators(own);
      }
      ogpExportAlive(self);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Up to this point the final name has not been touched, so an earlier file there survives a
    // failed export.
    QFile::remove(partial);
    std::rethrow_exception(failure);
  }
  ogpExportMoveIntoPlace(partial, outputPath);
}

AsyncTask<void> OgpProjectExporter::writeWorkBase(QString basePath, QString exifSource, int maxSide, QString outputPath,
                                                  int quality) {
  QPointer<OgpProjectExporter> self(this);
  ogpExportEnsureParentDir(outputPath);
  if (maxSide > 0) {
    // Here the engine returns the resized JPEG as bytes, so writing them is left to this function,
    // on a pool thread.
    QFuture<QByteArray> resizing = engine().resizeImage(basePath, quint32(maxSide), ogpExportClampQuality(quality));
    const QByteArray jpeg = co_await resizing;
    ogpExportAlive(self);
    QFuture<bool> writing = QtConcurrent::run([jpeg, outputPath] {
      QSaveFile f(outputPath);
      // The tests run in order and stop at the first failure. After a short write commit() is not
      // called, and QSaveFile then discards its temporary file.
      return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size() && f.commit();
    });
    const bool written = co_await writing;
    ogpExportAlive(self);
    if (!written) throw StateError(QStringLiteral("写入文件失败：") + QDir::toNativeSeparators(outputPath));
    // Has to follow the write, because it works on the file on disk. An error here is not caught
    // and fails the export.
    QFuture<void> exif = engine().copyExifToJpegFromSource(outputPath, exifSource);
    co_await exif;
    co_return;
  }
  // Answers 0 for done, 1 for a missing base and 2 for a failed copy; the codes become messages
  // back in the coroutine.
  QFuture<int> copying = QtConcurrent::run([basePath, outputPath] {
    if (!QFileInfo::exists(basePath)) return 1;
    // Must come before the removal below, which would otherwise delete the base itself when both
    // paths name one file.
    if (QFileInfo(basePath).absoluteFilePath() == QFileInfo(outputPath).absoluteFilePath()) return 0;
    // QFile::copy does not overwrite, so an existing file is removed first.
    if (QFileInfo::exists(outputPath) && !QFile::remove(outputPath)) return 2;
    return QFile::copy(basePath, outputPath) ? 0 : 2;
  });
  const int copied = co_await copying;
  if (copied == 1) throw StateError(QStringLiteral("照片文件不存在：") + QDir::toNativeSeparators(exifSource));
  if (copied != 0) throw StateError(QStringLiteral("复制文件失败：") + QDir::toNativeSeparators(outputPath));
}

AsyncTask<void> OgpProjectExporter::composeExportToFile(QString basePath, OgpExportEdits edits, int maxSide,
                                                        OgpExportProgress onProgress, QString outputPath,
                                                        int quality) {
  // Leaves no file behind, so a caller with no steps has to write the base some other way.
  if (edits.steps.empty()) co_return;
  onProgress(0.02, QStringLiteral("正在合成照片…"));
  ogpExportEnsureParentDir(outputPath);
  // Fits the engine's 0 to 1 into 0.05 to 0.95: a half-done composition reports 0.05 + 0.9 * 0.5 =
  // 0.5. The rest is left for painting the strokes, which reports 0.97.
  OptimalGroupPhotoService::ExportProgress inner = [onProgress](double p, const QString& text) {
    onProgress(0.05 + 0.9 * p, text);
  };
  QFuture<void> composing = engine().composeFusionTimelineExportToJpeg(
      basePath, edits.steps, outputPath, quint32(std::max(0, maxSide)), quint32(ogpExportClampQuality(quality)), inner);
  co_await composing;
}

AsyncTask<void> OgpProjectExporter::bakeCloneStrokesOntoExport(qint64 imageId, QString filePath, int quality,
                                                               OgpExportProgress onProgress) {
  // Reads what the controller holds at this moment and loads nothing, so the strokes must have
  // been loaded earlier, as the chain does.
  const QList<OgpCloneStampStroke> strokes = detail().cloneStampStrokesFor(imageId);
  if (strokes.isEmpty()) co_return;
  // With no file to paint on, the strokes are skipped without an error.
  if (!QFileInfo::exists(filePath)) co_return;
  if (onProgress) onProgress(0.97, QStringLiteral("正在应用修图效果…"));
  QPointer<OgpProjectExporter> self(this);
  QFuture<std::optional<OgpImageModel>> resolving = detail().resolveImage(imageId);
  const std::optional<OgpImageModel> image = co_await resolving;
  ogpExportAlive(self);
  OgpLogicalSize size;
  QString reference;
  // If the photo can no longer be resolved, the size keeps its defaults and the reference stays
  // empty, yet the engine is still asked to paint.
  if (image) {
    QFuture<OgpLogicalSize> sizing = detail().ensureWorkBaseLogical(*image);
    size = co_await sizing;
    ogpExportAlive(self);
    reference = detail().workBaseAbsPathFor(*image);
  }
  const QSizeF preview = ogpPreviewContentSize(size.width, size.height);
  std::vector<bridge::OgpCloneStampStroke> wire;
  for (const OgpCloneStampStroke& s : strokes) wire.push_back(s.toBridge());
  const QString abs = QFileInfo(filePath).absoluteFilePath();
  // The same path is given as input and output, so the strokes are painted into the file in place.
  // For a JPEG export that is the partial file, not the final one.
  QFuture<QString> painting =
      engine().cloneStampApply(abs, reference, wire, abs, ogpExportClampQuality(quality), preview.width(), preview.height());
  co_await painting;
}

}  // namespace zv::ogp

#include "moc_ogp_project_exporter.cpp"
