#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "controller/face_cluster/fc_detail_services.h"
#include "controller/face_cluster/fc_naming_rules.h"
#include "controller/face_cluster/fc_progress_events.h"
#include "data/face_cluster/fc_records.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv::fc {

class ClusterRepository;
class FcSceneRepository;
class ImageRepository;
class ProjectRepository;
class TargetPersonRepository;

// The controller of one open face-clustering project: its photos and
// target-person count, the clustering runs, the target-person import, the
// scene split, the person and avatar exports, the naming runs and the reset.
// Long tasks report through the event bus ("fc_cluster_progress",
// "fc_target_person_import_progress", "fc_export_progress",
// "fc_ocr_auto_name_progress"), each ending with one event whose isRunning
// is false. Holds no widgets: dialogs are opened through the page's hooks,
// info bars go out as notice(). Runs on the event loop.
class FcProjectDetailController : public QObject {
  Q_OBJECT
 public:
  FcProjectDetailController(Project project, FcDetailServices services, QObject* parent = nullptr);
  ~FcProjectDetailController() override;

  // The page's dialogs; set before onInit.
  void setViewHooks(FcDetailViewHooks hooks);

  // Registers the event listeners and starts the first load after
  // FcDetailServices::initialLoadDelayMs.
  void onInit();
  // Asks running tasks to stop, asks the engine to cancel its face tasks
  // and removes the listeners. The returned future ends when done.
  QFuture<void> onClose();

  // State the page reads (changed() announces every change).
  const Project& project() const { return project_; }
  const QList<ImageModel>& images() const { return images_; }
  bool isLoading() const { return is_loading_; }
  int targetPersonCount() const { return target_person_count_; }
  bool isClustering() const { return is_clustering_; }
  double clusteringProgress() const { return clustering_progress_; }
  QString clusteringStatus() const { return clustering_status_; }
  bool isImportingTargetPersons() const { return is_importing_target_persons_; }
  double importProgress() const { return import_progress_; }
  QString importStatus() const { return import_status_; }
  bool isFileNameAutoNamed() const { return is_file_name_auto_named_; }
  bool enginesInitialized() const;

  QFuture<void> initData();
  // Re-reads the project, its live photos and the target-person count.
  QFuture<void> refreshProject();

  // Clustering runs. enableSaliencyDetection: the passer-by filter;
  // faceQualityThreshold: 0.1, 0.4 or 0.7.
  QFuture<void> startClustering(bool enableSaliencyDetection, double faceQualityThreshold);
  QFuture<void> startClusteringWithTargetPersons(bool enableSaliencyDetection, double faceQualityThreshold);
  void cancelClustering();
  // Clears every person, face and scene of the project.
  QFuture<void> resetClustering();

  // Target persons from chosen photos (single-person photos or group photos).
  QFuture<void> importTargetPersons(QStringList imagePaths, bool isSinglePersonPhoto, std::function<void()> onComplete);
  void cancelImportTargetPerson();

  // Scene split: true when a split was stored and the editor was shown.
  QFuture<bool> runSceneSplitFlow();
  QFuture<void> openEditScenesDialog();

  // Person export (one folder per confirmed person) and avatar export.
  QFuture<void> exportClusters(FcExportOptions options);
  QFuture<void> exportAllAvatars(QString outputDir);
  void cancelExport();

  // Naming: from text on the persons' photos, from a folder of reference
  // photos (text or file names) and from named avatars.
  QFuture<void> startOcrAutoNaming(bool fastOcr);
  QFuture<void> startReferenceBasedAutoNaming(QStringList imagePaths, bool useOcr, bool fastOcr = false);
  QFuture<void> applyNamedReferenceImagePathsFaceNaming(QList<NamedReferenceImage> references);
  void cancelOcrAutoNaming();

 signals:
  void changed();
  void notice(const zv::fc::FcNotice& notice);

 private:
  struct Impl;
  AsyncTask<void> runClustering(bool withTargets, bool enableSaliencyDetection, double faceQualityThreshold);
  AsyncTask<void> runReset();
  AsyncTask<void> runImportTargetPersons(QStringList imagePaths, bool isSinglePersonPhoto,
                                         std::function<void()> onComplete);
  AsyncTask<bool> runSceneSplit();
  AsyncTask<void> runEditScenes();
  AsyncTask<void> runExportClusters(FcExportOptions options);
  AsyncTask<void> runExportAllAvatars(QString outputDir);
  AsyncTask<void> runOcrNaming(bool fastOcr);
  AsyncTask<void> runOcrScan(bool fastOcr);
  AsyncTask<void> runReferenceNaming(QStringList imagePaths, bool useOcr, bool fastOcr);
  AsyncTask<void> runAvatarNaming(QList<NamedReferenceImage> references);
  AsyncTask<bool> namingPreamble(bool fileNameFlag);
  // Starts the name extractor; on failure tells the user, ends the naming
  // progress at (0, total) and answers false.
  bool startNameExtractor(int total);
  AsyncTask<void> finishReferenceNaming(QList<PersonMatchFeature> features, int total,
                                        QList<NamingReference> references, bool useOcr, QString doneText);
  std::optional<QString> copyNamedCover(qint64 personId, const QString& name, const QString& sourcePath);
  AsyncTask<void> loadTargetPersonCount();
  AsyncTask<void> setFileNameAutoNamedFlag(bool flag);
  void clearNamedCoverFiles();
  bool ensureModelsAndEnginesReady();
  bool shown() const;
  QFuture<void> settle(int ms) const;
  void emitProgress();
  void emitImportProgress();
  void emitExportProgress(const QString& message, bool isRunning, double progress);
  void emitOcrProgress(int current, int total, const QString& message, bool isRunning);
  void inform(FcNotice::Severity severity, const QString& title, const QString& content);

  Project project_;
  FcDetailServices services_;
  FcDetailViewHooks hooks_;
  std::unique_ptr<Impl> impl_;
  QList<ImageModel> images_;
  // The last refresh asked for; the next one starts once it has ended.
  QFuture<void> refresh_chain_ = QtFuture::makeReadyFuture();
  bool is_loading_ = true;
  int target_person_count_ = 0;
  bool is_clustering_ = false;
  double clustering_progress_ = 0;
  QString clustering_status_;
  bool clustering_cancelled_ = false;
  bool is_importing_target_persons_ = false;
  double import_progress_ = 0;
  QString import_status_;
  bool import_cancelled_ = false;
  bool export_cancelled_ = false;
  bool ocr_naming_cancelled_ = false;
  bool is_file_name_auto_named_ = false;
  EventBus::Handle images_imported_ = 0;
  EventBus::Handle images_deleted_ = 0;
  EventBus::Handle target_persons_updated_ = 0;
};

}  // namespace zv::fc
