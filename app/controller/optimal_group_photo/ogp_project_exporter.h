#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/portrait_retouch/pr_export_scope.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "service/model/async_task.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class OptimalGroupPhotoService;
}

namespace zv::ogp {

class OgpProjectDetailController;

enum class OgpExportFormat { jpg, psd, materialPack };

// "JPG", "PSD", "素材包".
QString ogpExportFormatLabel(OgpExportFormat format);

// (fraction 0..1, text).
using OgpExportProgress = std::function<void(double fraction, const QString& text)>;

// What the engine replays of one photo, all in the photo's blend order.
struct OgpExportEdits {
  QList<OgpReplacementPair> pairs;
  QList<OgpAiInpaintEdit> aiEdits;
  std::vector<bridge::OgpReplaceOp> replaceOps;
  QStringList layerNames;
  // AI edits whose patch file exists.
  std::vector<bridge::OgpAiInpaintPriorEdit> priorEdits;
  std::vector<bridge::OgpFusionComposeStep> steps;
  bool timelineEmpty() const { return pairs.isEmpty() && aiEdits.isEmpty(); }
};

struct OgpExportServices {
  std::shared_ptr<OptimalGroupPhotoService> engine;  // none: the detail controller's
  // The engine's replace operations of stored pairs, one per pair in order.
  std::function<QFuture<std::vector<bridge::OgpReplaceOp>>(qint64 imageId, QList<OgpReplacementPair> pairs)>
      buildReplaceOps;
  // The compose steps of a photo's timeline (pairs and AI edits in blend order).
  std::function<QFuture<std::vector<bridge::OgpFusionComposeStep>>(
      qint64 imageId, QList<OgpReplacementPair> pairs, QList<OgpAiInpaintEdit> aiEdits)>
      buildComposeSteps;
  // Waited for before a layered export: its expression edits need the pack.
  std::function<QFuture<void>()> waitLivePortraitPack;
};

// What one export job did: its first output, how many photos it wrote,
// the photographer's own file names of the photos it left out because
// their files cannot be read, and whether a stop ended it early.
struct OgpExportJobResult {
  std::optional<QString> first;
  int written = 0;
  QStringList unreadable;
  bool stopped = false;
};

// The exports of one open group-photo project: which photos a scope covers,
// the proposed folder, and the per-photo chain that replays a photo's edits
// from its working base into a JPEG, a layered PSD or a material pack. The
// bake runs the same chain into its temporary file. Lives beside its
// detail controller and ends with it; a job running then fails.
class OgpProjectExporter : public QObject {
  Q_OBJECT
 public:
  OgpProjectExporter(OgpProjectDetailController* detail, OgpExportServices services, QObject* parent = nullptr);

  int imageCount() const;
  // Replacements, AI edits or strokes.
  bool imageIsEdited(qint64 imageId) const;
  int editedImageCount() const;
  // The current photo, then the further selected ones inside the list.
  QList<qint64> exportSelectedImageIds() const;
  // The existing folder holding most of the photos' source files; ties go
  // to the folder met first in list order.
  std::optional<QString> defaultExportDirectoryForImageIds(const QList<qint64>& ids) const;
  QList<int> indicesForExportScope(PrExportScope scope, const QList<qint64>& selectedIds) const;
  bool exportScopeIsEmpty(PrExportScope scope, const QList<qint64>& selectedIds) const {
    return indicesForExportScope(scope, selectedIds).isEmpty();
  }

  // Every photo of the scope into `folder` (created when missing), one
  // after another, each named after the photographer's own file (a camera
  // RAW file's name, not its working JPEG's). Photos whose working base
  // cannot be read are left out and named in the result. An error ends the
  // job at that photo, names it, and leaves the earlier outputs in place.
  // While it runs the job is one of the running exports the quit guard
  // asks about; a stop (stopExport, or the quit guard) ends it after the
  // photo being written.
  QFuture<OgpExportJobResult> runExportJob(const QString& folder, PrExportScope scope, OgpExportFormat format,
                                           int quality, int maxSide, const QList<qint64>& selectedIds,
                                           OgpExportProgress onProgress);
  QFuture<OgpExportJobResult> exportToDirectory(const QString& folder, PrExportScope scope, OgpExportFormat format,
                                                int quality, int maxSide, const QList<qint64>& selectedIds,
                                                OgpExportProgress onProgress);
  // Asks the running job to end after its current photo.
  void stopExport();
  bool exportRunning() const { return bool(stop_); }
  // One photo into `outputPath` (a folder for a material pack). maxSide 0
  // keeps the working base's size. A JPEG of a photo with nothing the
  // engine can compose is its working base, copied byte for byte when not
  // resized.
  QFuture<void> exportSingleImage(OgpExportFormat format, qint64 imageId, int maxSide, OgpExportProgress onProgress,
                                  const QString& outputPath, int quality);

  // The photo's edits as the chain replays them.
  QFuture<OgpExportEdits> gatherEdits(qint64 imageId);
  // How many of m replacements the progress text counts as done at p.
  static int replacedFaceCount(int total, double fraction);
  // 正在导出第i/n张：已替换k/m个人脸
  static QString progressSubtitle(int position, int count, int replaced, int total);
  // `folder`/`name` + extension, or with "_2", "_3", … when that name is
  // in `used` (compared without case) or on disk; the answer joins `used`.
  static QString uniqueOutputPath(const QString& folder, const QString& name, const QString& extension,
                                  QSet<QString>& used);

 private:
  AsyncTask<OgpExportJobResult> runExport(QString folder, PrExportScope scope, OgpExportFormat format,
                                              int quality, int maxSide, QList<qint64> selectedIds,
                                              OgpExportProgress onProgress);
  AsyncTask<void> runChain(OgpExportFormat format, qint64 imageId, int maxSide, OgpExportProgress onProgress,
                           QString outputPath, int quality);
  AsyncTask<void> composeExportToFile(QString basePath, OgpExportEdits edits, int maxSide, OgpExportProgress onProgress,
                                      QString outputPath, int quality);
  AsyncTask<void> writeWorkBase(QString basePath, QString exifSource, int maxSide, QString outputPath, int quality);
  // Coroutines take their arguments by value: they outlive the caller's.
  AsyncTask<void> writeJpeg(OgpImageModel image, QString base, OgpExportEdits edits, int maxSide,
                            OgpExportProgress onProgress, QString outputPath, int quality);
  AsyncTask<void> bakeCloneStrokesOntoExport(qint64 imageId, QString filePath, int quality,
                                             OgpExportProgress onProgress);
  AsyncTask<OgpExportEdits> gather(qint64 imageId);
  OgpProjectDetailController& detail() const;
  OptimalGroupPhotoService& engine() const;

  QPointer<OgpProjectDetailController> detail_;
  OgpExportServices services_;
  std::shared_ptr<bool> stop_;  // the running job's stop request
};

}  // namespace zv::ogp
