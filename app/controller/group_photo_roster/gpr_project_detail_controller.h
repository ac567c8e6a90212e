#pragma once

#include <QList>
#include <QRectF>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "controller/common/info_bar_notice.h"
#include "controller/common/project_progress_event.h"
#include "controller/group_photo_roster/gpr_id_matching.h"
#include "data/group_photo_roster/gpr_models.h"
#include "data/group_photo_roster/gpr_project_repository.h"
#include "data/group_photo_roster/gpr_store_repository.h"
#include "service/model/async_task.h"
#include "service/tracking/tracking_service.h"
#include "utils/person_name_extractor/person_name_extractor.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class AppDatabase;
class FaceClusterService;

// Payload of "gpr_progress"; running false ends a run and closes the dialog.
using GprProgressEvent = ProjectProgressEvent;

// An info bar the roster page shows for the controller (no screen context).
using GprNotice = InfoBarNotice;

// What the controller uses outside itself; tests hand in fakes.
struct GprDetailServices {
  AppDatabase* database = nullptr;  // none: the process-wide database
  // None: a service of its own on the real engine.
  std::shared_ptr<FaceClusterService> faces;
  // The model manager's ready flag for the recognition engines.
  std::function<bool()> enginesReady;
  // Whether the page is still shown, and the roster progress dialog.
  std::function<bool()> isShown;
  std::function<void()> openProgressDialog;
  int dialogSettleMs = 80;
  // The engine's pixel size of a picture and its region cut to a JPEG at
  // quality 95; none: the engine's own.
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  std::function<QFuture<bridge::GprCropRegionJpegResult>(const QString& path, double x, double y, double width,
                                                         double height, const QString& outputPath)>
      cropRegionToJpeg;
  // Feature packs of the model manager ("ocr").
  std::function<QFuture<void>(const QString& pack)> ensurePack;
  std::function<QFuture<void>(const QString& pack)> releasePack;
  // Loads the name extractor's word lists (throws when it cannot) and picks
  // a name out of one photo's text lines.
  std::function<void()> initNameExtractor;
  std::function<QFuture<ExtractedName>(const QStringList& lines)> extractPersonName;
  // Usage events: name, module, options.
  std::function<void(const QString& event, const QString& module, const TrackOptions& options)> track;
  // The pause before the first load once the controller is registered.
  int initialLoadDelayMs = 200;
};

// How imported person photos are named: after the file, or from the text
// recognised on them.
enum class GprIdImportNamingMode { fileName, ocr };

// One roster project while its detail page is open: the group photo, its
// faces with their seats, the recycle bin and the person photos.
class GprProjectDetailController : public QObject {
  Q_OBJECT
 public:
  explicit GprProjectDetailController(GprProject project, GprDetailServices services = {},
                                      QObject* parent = nullptr);
  ~GprProjectDetailController() override;

  // The registry tag of the controller of a project.
  static QString tagFor(qint64 projectId) { return QStringLiteral("id-%1").arg(projectId); }

  const GprProject& project() const { return project_; }
  const std::optional<GprGroupImage>& groupImage() const { return group_image_; }
  const QList<GprGroupFace>& groupFaces() const { return group_faces_; }
  const QList<GprRecycledGroupFace>& recycledFaces() const { return recycled_faces_; }
  const QList<GprIdImage>& idImages() const { return id_images_; }
  bool isLoading() const { return is_loading_; }
  bool isBusy() const { return is_busy_; }
  // Runs outside the controller (the roster exports) hold the flag too.
  void setBusy(bool busy) {
    is_busy_ = busy;
    emit changed();
  }
  bool isCancelled() const { return cancel_requested_; }
  bool showRowConnectLines() const { return show_row_connect_lines_; }
  bool pendingRowConnectPrompt() const { return pending_row_connect_prompt_; }
  void clearPendingRowConnectPrompt() { pending_row_connect_prompt_ = false; }

  // Registry hooks: the first load a moment after registration; removal
  // while busy stops the running pipeline.
  void onInit();
  void onClose();
  QFuture<void> initData();
  bool enginesReady() const { return services_.enginesReady && services_.enginesReady(); }

  // Queries on the lists.
  bool hasDetectedFaces() const { return !group_faces_.isEmpty(); }
  bool idImageHasGroupFaceMatch(qint64 idImageId) const;
  std::optional<GprGroupFace> groupFaceBoundToIdImage(qint64 idImageId) const;
  bool hasAnyIdImageMatchedToGroupFace() const;
  bool canExportRoster() const;
  // A face's naming name: its matched name, else its person photo's name.
  QString assistNamingDisplayName(const GprGroupFace& face) const;
  int groupUnnamedFaceCount() const;
  static bool idStoredPathIsSynthesizedPortraitFromGroup(const QString& storedPath);
  // Sorted image paths below the folder (hidden and skipped folders left out).
  static QStringList collectImagePathsInDirectory(const QString& folder);

  QFuture<void> refreshAll();
  void cancelPipeline();

  // Seats.
  std::optional<std::pair<int, int>> gridRowBounds() const;
  int distinctPlacedGridRowCount() const;
  QFuture<void> reapplyGroupGridWithClusterCount(int count);
  QFuture<void> reapplyGroupGridFullyAuto();
  QFuture<void> applyGroupFaceGridRow(qint64 faceId, int row);
  void setShowRowConnectLines(bool value);
  void markPendingRowConnectPrompt() { pending_row_connect_prompt_ = true; }
  // The row-count prompt's choice: found rows, the highest allowed, the start.
  struct RowPromptStart {
    int found = 0;
    int maxRows = 0;
    int chosen = 1;
  };
  RowPromptStart rowConnectPromptStart() const;
  // What the prompt does once confirmed with `chosen` rows and `lines`.
  QFuture<void> applyRowConnectPromptChoice(int chosen, bool lines);

  // Detection of the group photo's faces: (stored, moved to the bin).
  QFuture<std::pair<bool, int>> detectGroupFacesAndPersist(double progressEnd, double progressStart);

  // Searches a framed region of the group photo (photo coordinates as its
  // row records them) again with lower thresholds and adds the new faces.
  QFuture<void> addFacesInSelectedRegion(QRectF region);
  static QRectF mapUiRectToImagePixels(const QRectF& region, double storedW, double storedH, double pixelW,
                                       double pixelH);

  // Recycle bin.
  QFuture<void> deleteGroupFace(qint64 faceId);
  QFuture<void> restoreRecycledGroupFace(qint64 recycleId);

  // Naming and person photos.
  QFuture<void> renameGroupFaceDisplayLabel(qint64 faceId, QString text);
  QFuture<void> createIdImageFromUnmatchedGroupFace(qint64 faceId, QString name);
  QFuture<void> renameIdImage(qint64 idImageId, std::optional<QString> name);
  QFuture<void> deleteIdImageById(qint64 idImageId);
  // Deletes every person photo, or only those no face is bound to; the
  // progress dialog's cancel stops it between two deletions.
  QFuture<void> clearRosterIdImages(bool onlyUnmatched);

  // Imports: the group photo (then its person photos, named by file name),
  // person photos named by file name or recognised text, and a returned
  // assist-naming workbook.
  QFuture<void> importGroupPhotoWithIdPhotos(QString path, QStringList idSourcePaths = {});
  QFuture<void> importIdPhotoPaths(QStringList paths, GprIdImportNamingMode mode, bool fastRecognition);
  QFuture<void> importNamingExcelFromAssistExport(QString path);

  // Matching person photos to unbound group faces: the new photos given by
  // id, or every eligible photo of the list.
  QFuture<void> runAppendIdMatchToExistingGroupFaces(QList<qint64> ids, double matchAt, double detectEnd,
                                                     double detectStart, double saveAt,
                                                     bool pickFaceByLargestBoxArea = false);
  QFuture<void> matchAllIdImagesToUnmatchedGroupFacesInner(QList<GprIdImage> photos, double matchAt, double detectEnd,
                                                      double detectStart, double saveAt);

  // Progress on "gpr_progress".
  void emitProgress(const QString& text, bool running, double progress);
  static double mapProgressSpan(double local, double start, double end);
  void emitPhaseProgress(const QString& text, double local, double start, double end);
  // A progress item's fraction: above 1 a percentage, then clamped to 0..1.
  static double normalizedItemFraction(double fraction);
  // The text shown for a progress item of a face batch.
  static QString batchItemText(const std::string& stage, const std::string& message, double fraction);

 signals:
  void changed();
  void notice(const zv::GprNotice& notice);

 private:
  // Reads the project, its photo, faces, recycle bin and ID photos afresh;
  // the first load also stores a photo size that was missing.
  AsyncTask<void> loadAllTask(bool fillMissingSize);
  AsyncTask<void> reapplyGrid(std::optional<int> fixedCount);
  AsyncTask<void> batchPersistGroupGridLayout(std::vector<GprSeat> layout);
  AsyncTask<void> applyGroupFaceGridRowTask(qint64 faceId, int row);
  AsyncTask<void> batchUpdateColSlotsForPlacedFaces(qint64 faceId, int newRow);
  AsyncTask<std::pair<bool, int>> detectTask(double end, double start);
  AsyncTask<void> reseatAfterBinChange();
  AsyncTask<void> deleteGroupFaceTask(qint64 faceId);
  AsyncTask<void> restoreTask(qint64 recycleId);
  AsyncTask<void> renameGroupFaceTask(qint64 faceId, QString text);
  AsyncTask<void> createIdImageTask(qint64 faceId, QString name);
  AsyncTask<void> renameIdImageTask(qint64 idImageId, QString name);
  AsyncTask<void> deleteIdImageTask(qint64 idImageId);
  AsyncTask<void> clearIdImagesTask(bool onlyUnmatched);
  AsyncTask<void> refreshCountsAndAnnounce();
  AsyncTask<void> addFacesTask(QRectF region);
  AsyncTask<std::pair<int, int>> ensureGroupImagePixelSize(QString storedPath);
  QFuture<void> settle(int ms) const;
  AsyncTask<void> importGroupPhotoTask(QString path, QStringList idSourcePaths);
  AsyncTask<void> importIdPhotoPathsTask(QStringList paths, GprIdImportNamingMode mode, bool fast);
  AsyncTask<void> importIdPhotoPathsPhase(GprIdImportNamingMode mode, bool fast, QStringList paths, double end,
                                          double start, bool skipMidRefresh);
  AsyncTask<void> importNamingExcelTask(QString path);
  // [leftOut]: the naming workbook's rows its import could not send, told with the result.
  AsyncTask<void> appendMatchTask(QList<qint64> ids, double matchAt, double detectEnd, double detectStart,
                                  double saveAt, bool byLargestBox, GprWorkbookLeftOut leftOut = {});
  AsyncTask<void> matchAllTask(QList<GprIdImage> photos, double matchAt, double detectEnd, double detectStart,
                               double saveAt);
  // Faces on the person photos: the result, none when cancelled.
  AsyncTask<std::optional<bridge::ClusterResult>> detectPersonPhotoFaces(QStringList paths, double detectEnd,
                                                                 double detectStart);
  // Counters, reload, "gpr_project_updated", then the final event.
  AsyncTask<void> finishWith(QString text);
  QFuture<bridge::ImageDimensions> imageDimensionsOf(const QString& path) const;
  void trackEvent(const QString& event, const TrackOptions& options = {});
  bool shown() const { return !services_.isShown || services_.isShown(); }
  // A caught failure as the user's text: prefix + what failed, never the raw text.
  static QString userErrorText(const std::exception_ptr& error, const QString& prefix);
  void inform(GprNotice::Severity severity, const QString& title, const QString& content);
  bool ensureEngines();

  GprProject project_;
  GprProjectRepository project_repository_;
  GprStoreRepository store_repository_;
  GprDetailServices services_;
  std::shared_ptr<FaceClusterService> faces_;
  std::optional<GprGroupImage> group_image_;
  QList<GprGroupFace> group_faces_;
  QList<GprRecycledGroupFace> recycled_faces_;
  QList<GprIdImage> id_images_;
  bool is_loading_ = true;
  bool is_busy_ = false;
  bool cancel_requested_ = false;
  bool clear_stop_requested_ = false;
  bool show_row_connect_lines_ = false;
  bool pending_row_connect_prompt_ = false;
};

}  // namespace zv
