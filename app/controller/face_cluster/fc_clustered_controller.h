#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "controller/face_cluster/fc_progress_events.h"
#include "data/face_cluster/fc_records.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class ClusterRepository;
class FaceRepository;
class FcSceneRepository;
class ImageRepository;
class ProjectRepository;

enum class ClusterSortType { imageCount, confidence };
enum class ClusterSortOrder { ascending, descending };

// The state behind the clustered view of one project: persons and
// suspected clusters, the photos shown, the selections with their Shift
// anchors, the sort, the list expansion and the scene tabs; and the person
// editing operations. changed() announces every change; info bars go out as
// notice(); scrolling the person grid as scrollToOffset(). Editing
// operations log and rethrow their failures through the returned future.
// Deleted outright, its coroutines end at their next wait.
class FcClusteredController : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  explicit FcClusteredController(Project project, AppDatabase* database = nullptr, QObject* parent = nullptr);
  ~FcClusteredController() override;

  // Registers the event listeners and starts a reload.
  void onInit();
  // Removes the listeners.
  void onClose();
  // For an owner that goes away: closes, leaves the parent and deletes
  // itself once the operations still running have finished, since they go
  // on touching the controller after each await.
  void release();

  // State.
  const Project& project() const { return project_; }
  bool isLoading() const { return is_loading_; }
  bool isLoadingImages() const { return is_loading_images_; }
  const QList<ClusterModel>& allClusters() const { return all_clusters_; }
  const std::optional<ClusterModel>& currentCluster() const { return current_cluster_; }
  const QList<ImageModel>& clusterImages() const { return cluster_images_; }
  const QList<FcSceneCluster>& sceneClusters() const { return scene_clusters_; }
  const QHash<qint64, QSet<qint64>>& sceneImageIds() const { return scene_image_ids_; }
  int clusterPhotoSceneTabIndex() const { return scene_tab_; }
  bool isUnclassifiedSelected() const { return is_unclassified_selected_; }
  bool isSuspectedSelected() const { return is_suspected_selected_; }
  int unclassifiedImageCount() const { return unclassified_image_count_; }
  const QSet<qint64>& selectedClusterIds() const { return selected_cluster_ids_; }
  const QList<qint64>& selectedClusterOrder() const { return selected_cluster_order_; }
  std::optional<int> clusterAnchorIndex() const { return cluster_anchor_; }
  std::optional<int> isolatedAnchorIndex() const { return isolated_anchor_; }
  // The photo tiles and drop targets replace this set before an operation.
  QSet<qint64>& selectedImageIds() { return selected_image_ids_; }
  const QSet<qint64>& selectedImageIds() const { return selected_image_ids_; }
  std::optional<int> imageAnchorIndex() const { return image_anchor_; }
  std::optional<ClusterSortType> sortType() const { return sort_type_; }
  std::optional<ClusterSortOrder> sortOrder() const { return sort_order_; }
  bool isClusterListExpanded() const { return is_list_expanded_; }

  // Derived values.
  QList<ClusterModel> clusters() const;
  QList<ClusterModel> isolatedClusters() const;
  std::optional<qint64> lastSelectedClusterId() const;
  QList<FcSceneCluster> personClusterSceneTabs() const;
  bool clusterSceneTabsVisible() const;
  QList<ImageModel> displayedClusterImages() const;

  // Selection.
  QFuture<void> toggleClusterSelection(const ClusterModel& cluster, bool isCtrlPressed,
                                       std::optional<int> clusterIndex = std::nullopt,
                                       std::optional<int> isolatedIndex = std::nullopt, bool isShiftPressed = false,
                                       bool shouldScrollToCluster = false);
  QFuture<void> selectUnclassified(bool isCtrlPressed = false, bool isShiftPressed = false);
  QFuture<void> selectSuspected(bool isCtrlPressed, bool isShiftPressed);
  void toggleSelection(qint64 imageId, int index, const QList<ImageModel>& images, bool isCtrlPressed,
                       bool isShiftPressed = false);
  void selectAllImages();
  void clearSelection();
  bool isClusterSelected(qint64 clusterId) const { return selected_cluster_ids_.contains(clusterId); }
  bool isImageSelected(qint64 imageId) const { return selected_image_ids_.contains(imageId); }
  std::optional<ImageModel> getSelectedSingleImage() const;

  // Sort, expansion and scene tabs.
  void setSort(ClusterSortType type, ClusterSortOrder order);
  QFuture<void> toggleClusterListExpanded();
  void setClusterPhotoSceneTab(int tab);
  int clusterSceneTabImageCount(int tab) const;
  void ensureClusterImageVisibleForFaceNav(qint64 imageId);
  // The person grid's offset for position `index` before it is limited to
  // the view's extent (8 per row expanded, else 2).
  static double scrollOffsetFor(int index, bool expanded);

  // Person editing.
  QString getNextDefaultClusterName() const;
  QFuture<void> createCluster(std::optional<QString> name);
  QFuture<void> renameCluster(qint64 clusterId, std::optional<QString> name);
  QFuture<void> deleteClusters();
  QFuture<void> mergeClusters();
  QFuture<void> moveImagesToCluster(qint64 targetClusterId);
  QFuture<void> moveUnclassifiedToCluster(qint64 targetClusterId);
  QFuture<void> copyImagesToClusters(QList<qint64> targetClusterIds);
  QFuture<void> deleteSelectedImages();
  QFuture<void> setRepresentativeFaceFromSelectedImage();
  QFuture<void> convertIsolatedToConfirmed();
  QFuture<void> mergeAndConvertIsolatedToConfirmed();
  QFuture<void> mergeIsolatedClusters();
  QFuture<void> deleteIsolatedClusters();

  // The reload behind onInit and the update events.
  QFuture<void> reload();

 signals:
  void changed();
  void notice(const zv::fc::FcNotice& notice);
  // The person grid should jump to this offset (limited to its extent).
  void scrollToOffset(double offset);

 private:
  // Counts `f` as running until it finishes.
  QFuture<void> tracked(QFuture<void> f);
  int running_ = 0;
  bool release_requested_ = false;

  AsyncTask<void> runReload();
  AsyncTask<void> loadClusterImages(qint64 clusterId);
  AsyncTask<void> runToggleClusterSelection(ClusterModel cluster, bool ctrl, std::optional<int> clusterIndex,
                                            std::optional<int> isolatedIndex, bool shift, bool scroll);
  AsyncTask<void> runSelectUnclassified();
  AsyncTask<void> reReadPersons();
  AsyncTask<void> reReadUnclassifiedCount();
  AsyncTask<void> reloadUnclassifiedImages();
  AsyncTask<void> selectOnly(qint64 clusterId);
  AsyncTask<std::optional<qint64>> mergeSelected(QList<qint64> ids);
  // Merges the selected suspected persons into the largest; [confirm] makes
  // it a confirmed person.
  AsyncTask<void> runMergeSuspected(bool confirm);
  QList<qint64> selectedSuspectedIds() const;
  QString nameOf(qint64 clusterId) const;
  void applySort();
  void clearSceneTabsState();
  void clearCurrentCluster();
  void resetView();
  void syncSceneTabIndex();
  void info(const QString& title, const QString& content);
  void notify() { emit changed(); }

  Project project_;
  std::unique_ptr<ClusterRepository> clusters_repo_;
  std::unique_ptr<ProjectRepository> projects_repo_;
  std::unique_ptr<ImageRepository> images_repo_;
  std::unique_ptr<FaceRepository> faces_repo_;
  std::unique_ptr<FcSceneRepository> scenes_repo_;
  bool is_loading_ = true;
  bool is_loading_images_ = false;
  QList<ClusterModel> all_clusters_;
  std::optional<ClusterModel> current_cluster_;
  QList<ImageModel> cluster_images_;
  QList<FcSceneCluster> scene_clusters_;
  QHash<qint64, QSet<qint64>> scene_image_ids_;
  int scene_tab_ = 0;
  bool is_unclassified_selected_ = false;
  bool is_suspected_selected_ = false;
  int unclassified_image_count_ = 0;
  QSet<qint64> selected_cluster_ids_;
  QList<qint64> selected_cluster_order_;
  std::optional<int> cluster_anchor_;
  std::optional<int> isolated_anchor_;
  QSet<qint64> selected_image_ids_;
  std::optional<int> image_anchor_;
  std::optional<ClusterSortType> sort_type_;
  std::optional<ClusterSortOrder> sort_order_;
  bool is_list_expanded_ = false;
  // Bumped by every photo load; a load whose number is stale drops its result.
  quint64 load_generation_ = 0;
  QList<QPair<QString, EventBus::Handle>> listeners_;
};

}  // namespace zv::fc
