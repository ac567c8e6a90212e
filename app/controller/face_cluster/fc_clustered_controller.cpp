/*
 * Holds the state behind a project's cluster view: the persons and suspected clusters, which of
 * them are selected, the photos of the one selected last, the scene tabs over those photos and the
 * photo selection. Bus events for the project lead to a full reload, which sorts the clusters and
 * selects the first person. Each photo load takes a number from load_generation_, and only the
 * newest may fill in its result, so quick clicks can't show the wrong photos. Asynchronous work
 * goes through tracked(), which lets release() put off deletion until the last run has ended.
 * State changes are announced with notify().
 */
#include "controller/face_cluster/fc_clustered_controller.h"

#include "data/database.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/face_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "utils/data_errors.h"

#include <QDateTime>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

namespace zv::fc {

namespace {

// any_cast by value needs the exact type and throws otherwise, so both integer types a sender may
// use are checked first. Any other payload counts as a different project.
bool sameProject(const std::any& payload, qint64 id) {
  if (payload.type() == typeid(qint64)) return std::any_cast<qint64>(payload) == id;
  if (payload.type() == typeid(int)) return std::any_cast<int>(payload) == id;
  return false;
}

}  // namespace

FcClusteredController::FcClusteredController(Project project, AppDatabase* database, QObject* parent)
    : QObject(parent), project_(std::move(project)) {
  AppDatabase& db = database ? *database : AppDatabase::instance();
  clusters_repo_ = std::make_unique<ClusterRepository>(db);
  projects_repo_ = std::make_unique<ProjectRepository>(db);
  images_repo_ = std::make_unique<ImageRepository>(db);
  faces_repo_ = std::make_unique<FaceRepository>(db);
  scenes_repo_ = std::make_unique<FcSceneRepository>(db);
}

// The bus handlers capture this object, so they have to be gone before its members are.
FcClusteredController::~FcClusteredController() { onClose(); }

// Subscribes before the first load, so a change announced while that load is running still
// triggers another one. Each call adds a set of handlers, so call it once per onClose().
void FcClusteredController::onInit() {
  const qint64 id = project_.id;
  auto reloadFor = [this, id](const std::any& p) {
    if (sameProject(p, id)) reload();
  };
  for (const char* name : {events::kFcClustersUpdated, events::kFcImagesImported, events::kFcProjectUpdated}) {
    listeners_ << qMakePair(QString::fromLatin1(name), bus().on(name, reloadFor));
  }
  listeners_ << qMakePair(QString::fromLatin1(events::kFcSceneClusterRenamed),
                          bus().on(events::kFcSceneClusterRenamed, [this](const std::any& p) {
                            if (p.type() != typeid(QVariantMap)) return;
                            const QVariantMap map = std::any_cast<QVariantMap>(p);
                            const QVariant sceneId = map.value("sceneClusterId");
                            const QVariant name = map.value("newName");
                            if (!sceneId.isValid() || sceneId.isNull() || !name.isValid() || name.isNull()) return;
                            // A rename is patched into the loaded list instead of reloading, which
                            // keeps the selection, the current tab and the photos as they are.
                            for (FcSceneCluster& s : scene_clusters_) {
                              if (s.id == sceneId.toLongLong()) {
                                s.name = name.toString();
                                notify();
                              }
                            }
                          }));
  reload();
}

// Can be called repeatedly: the emptied list makes a second call do nothing, which matters because
// release() and the destructor both come through here.
void FcClusteredController::onClose() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
}

// Leaving the parent first keeps the parent's destruction from deleting this object in the middle
// of a run. With nothing running it is deleted on the next event loop pass; otherwise the last
// watcher in tracked() does it.
void FcClusteredController::release() {
  onClose();
  setParent(nullptr);
  release_requested_ = true;
  if (running_ == 0) deleteLater();
}

QFuture<void> FcClusteredController::tracked(QFuture<void> f) {
  // A run that is already over never touches the controller again, so it needs neither a count nor
  // a watcher.
  if (f.isFinished()) return f;
  ++running_;
  // A child, so that a controller deleted outright takes its watchers along.
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    if (--running_ == 0 && release_requested_) deleteLater();
  });
  // Set after the connection is made, so that the finished signal can't be missed.
  watcher->setFuture(f);
  return f;
}

QList<ClusterModel> FcClusteredController::clusters() const {
  QList<ClusterModel> out;
  for (const ClusterModel& c : all_clusters_) {
    if (!c.isIsolated) out << c;
  }
  return out;
}

QList<ClusterModel> FcClusteredController::isolatedClusters() const {
  QList<ClusterModel> out;
  for (const ClusterModel& c : all_clusters_) {
    if (c.isIsolated) out << c;
  }
  return out;
}

// Selection order matters beyond the set of ids: the last entry is the cluster whose photos are
// shown.
std::optional<qint64> FcClusteredController::lastSelectedClusterId() const {
  if (selected_cluster_order_.isEmpty()) return std::nullopt;
  return selected_cluster_order_.last();
}

// Offers only scenes that share at least one photo with the current cluster, in the order of the
// scene list. With photos 1, 2, 3 and scenes A {2, 7} and B {9}, only A gets a tab.
QList<FcSceneCluster> FcClusteredController::personClusterSceneTabs() const {
  QList<FcSceneCluster> out;
  if (scene_clusters_.isEmpty() || cluster_images_.isEmpty()) return out;
  for (const FcSceneCluster& s : scene_clusters_) {
    if (!scene_image_ids_.contains(s.id)) continue;
    const QSet<qint64>& ids = scene_image_ids_[s.id];
    if (std::any_of(cluster_images_.begin(), cluster_images_.end(), [&](const ImageModel& m) { return ids.contains(m.id); })) {
      out << s;
    }
  }
  return out;
}

bool FcClusteredController::clusterSceneTabsVisible() const {
  return project_.isSceneSplit && !is_unclassified_selected_ && lastSelectedClusterId() &&
         !personClusterSceneTabs().isEmpty();
}

// Tab 0 stands for all photos and tab n for the scene at n - 1, so tab 2 filters by tabs[1]. A tab
// past the end falls back to all photos instead of showing nothing.
QList<ImageModel> FcClusteredController::displayedClusterImages() const {
  const QList<FcSceneCluster> tabs = personClusterSceneTabs();
  if (!clusterSceneTabsVisible() || scene_tab_ == 0 || scene_tab_ - 1 >= tabs.size()) return cluster_images_;
  const QSet<qint64> ids = scene_image_ids_.value(tabs[scene_tab_ - 1].id);
  QList<ImageModel> out;
  for (const ImageModel& m : cluster_images_) {
    if (ids.contains(m.id)) out << m;
  }
  return out;
}

// Counts for the tab asked about, whichever one is open. Unlike the displayed list, a tab out of
// range gives 0.
int FcClusteredController::clusterSceneTabImageCount(int tab) const {
  if (tab == 0) return int(cluster_images_.size());
  const QList<FcSceneCluster> tabs = personClusterSceneTabs();
  if (tab < 1 || tab - 1 >= tabs.size()) return 0;
  const QSet<qint64> ids = scene_image_ids_.value(tabs[tab - 1].id);
  return int(std::count_if(cluster_images_.begin(), cluster_images_.end(), [&](const ImageModel& m) { return ids.contains(m.id); }));
}

void FcClusteredController::setClusterPhotoSceneTab(int tab) {
  // The upper bound is inclusive because tab 0 comes on top of the scenes: with two scenes, 0, 1
  // and 2 are valid.
  if (tab < 0 || tab > personClusterSceneTabs().size() || tab == scene_tab_) return;
  scene_tab_ = tab;
  // The anchor is a position in the displayed list and the selected photos may not be in the new
  // tab, so neither carries over.
  selected_image_ids_.clear();
  image_anchor_.reset();
  notify();
}

// Face navigation can land on a photo that the open scene tab filters out. Going back to tab 0
// makes it visible, at the cost of the photo selection; a photo already shown changes nothing.
void FcClusteredController::ensureClusterImageVisibleForFaceNav(qint64 imageId) {
  if (!clusterSceneTabsVisible() || scene_tab_ == 0) return;
  const QList<ImageModel> shown = displayedClusterImages();
  if (std::any_of(shown.begin(), shown.end(), [imageId](const ImageModel& m) { return m.id == imageId; })) return;
  scene_tab_ = 0;
  selected_image_ids_.clear();
  image_anchor_.reset();
  notify();
}

// Turns a position in the person list into a vertical offset, by whole rows. Index 5 in the
// collapsed list is row 5 / 2 = 2, giving 2 * (111.11 + 15), about 252.2; index 17 in the expanded
// one is row 17 / 8 = 2, giving about 307.8.
double FcClusteredController::scrollOffsetFor(int index, bool expanded) {
  const int perRow = expanded ? 8 : 2;
  const int row = index / perRow;
  const double h = expanded ? 138.88888888888889 : 111.11111111111111;
  return row == 0 ? 0.0 : row * (h + 15);
}

void FcClusteredController::clearSceneTabsState() {
  scene_clusters_.clear();
  scene_image_ids_.clear();
  scene_tab_ = 0;
}

// Empties the photo side only. The selected cluster ids stay, and resetView() is the one that
// drops those as well.
void FcClusteredController::clearCurrentCluster() {
  current_cluster_.reset();
  cluster_images_.clear();
  selected_image_ids_.clear();
  image_anchor_.reset();
  clearSceneTabsState();
}

void FcClusteredController::resetView() {
  selected_cluster_ids_.clear();
  selected_cluster_order_.clear();
  clearCurrentCluster();
}

void FcClusteredController::syncSceneTabIndex() {
  if (scene_tab_ > personClusterSceneTabs().size()) {
    scene_tab_ = 0;
    selected_image_ids_.clear();
    image_anchor_.reset();
  }
}

// Sorts the persons and puts the suspected clusters behind them in their existing order. Equal
// keys keep their previous relative order, so the result of a tie depends on the sort before it. A
// missing confidence counts as 0 and so comes last when descending.
void FcClusteredController::applySort() {
  if (!sort_type_ || !sort_order_) return;
  QList<ClusterModel> persons = clusters();
  const QList<ClusterModel> suspected = isolatedClusters();
  const bool byCount = *sort_type_ == ClusterSortType::imageCount;
  const bool ascending = *sort_order_ == ClusterSortOrder::ascending;
  std::stable_sort(persons.begin(), persons.end(), [&](const ClusterModel& a, const ClusterModel& b) {
    const double x = byCount ? a.imageCount : a.averageConfidence.value_or(0.0);
    const double y = byCount ? b.imageCount : b.averageConfidence.value_or(0.0);
    return ascending ? x < y : x > y;
  });
  all_clusters_ = persons + suspected;
}

void FcClusteredController::setSort(ClusterSortType type, ClusterSortOrder order) {
  sort_type_ = type;
  sort_order_ = order;
  applySort();
  notify();
}

QFuture<void> FcClusteredController::reload() { return tracked(runReload()); }

// Starts over from the database: the sort goes back to photo count, descending, whatever setSort()
// chose, and the first person ends up selected with its photos loaded.
AsyncTask<void> FcClusteredController::runReload() {
  is_loading_ = true;
  notify();
  // The error is held back so that the loading flag is cleared and announced first; rethrowing at
  // the end still passes it to whoever waits on the future.
  std::exception_ptr failure;
  try {
    // A project that is no longer found leaves the old copy in place.
    if (std::optional<Project> p = co_await projects_repo_->getProject(project_.id)) project_ = *p;
    all_clusters_ = co_await clusters_repo_->getProjectClusters(project_.id);
    sort_type_ = ClusterSortType::imageCount;
    sort_order_ = ClusterSortOrder::descending;
    applySort();
    unclassified_image_count_ = co_await clusters_repo_->getUnclassifiedImageCount(project_.id);
    // Persons a run elsewhere replaced are no longer selectable.
    QSet<qint64> known;
    for (const ClusterModel& c : all_clusters_) known.insert(c.id);
    // Has to happen before the selection call below, which throws when a selected id is missing
    // from the cluster list.
    selected_cluster_order_.removeIf([&](qint64 id) { return !known.contains(id); });
    // Rebuilt from the pruned order, so that the set and the order keep holding the same ids.
    selected_cluster_ids_ = QSet<qint64>(selected_cluster_order_.begin(), selected_cluster_order_.end());
    const QList<ClusterModel> persons = clusters();
    if (!persons.isEmpty()) co_await runToggleClusterSelection(persons.first(), false, 0, std::nullopt, false, false);
  } catch (...) {
    failure = std::current_exception();
  }
  is_loading_ = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

// The cluster must be in the loaded list, otherwise this throws StateError. The view is emptied
// and announced before the first wait, so the previous cluster's photos don't linger under the new
// selection.
AsyncTask<void> FcClusteredController::loadClusterImages(qint64 clusterId) {
  auto it = std::find_if(all_clusters_.begin(), all_clusters_.end(), [clusterId](const ClusterModel& c) { return c.id == clusterId; });
  if (it == all_clusters_.end()) throw StateError(QStringLiteral("Cluster not found"));
  const quint64 generation = ++load_generation_;
  // Copied before the first wait, because a reload running meanwhile can replace the list and
  // leave the iterator dangling.
  current_cluster_ = *it;
  is_unclassified_selected_ = false;
  if (!it->isIsolated) is_suspected_selected_ = false;
  cluster_images_.clear();
  selected_image_ids_.clear();
  image_anchor_.reset();
  clearSceneTabsState();
  is_loading_images_ = true;
  notify();
  std::exception_ptr failure;
  try {
    // Read again because the scene split may have changed since the last load, and it decides
    // whether scenes are fetched at all.
    if (std::optional<Project> p = co_await projects_repo_->getProject(project_.id)) project_ = *p;
    // Results gather in locals and are stored together after the last wait, so photos and scene
    // links from different loads never mix.
    QList<ImageModel> photos = co_await clusters_repo_->getClusterImages(clusterId);
    QList<FcSceneCluster> scenes;
    QHash<qint64, QSet<qint64>> links;
    if (project_.isSceneSplit) {
      scenes = co_await scenes_repo_->listSceneClusters(project_.id);
      links = co_await scenes_repo_->mapSceneClusterIdToImageIds(project_.id);
    }
    // A later click started another load: its result wins.
    if (generation != load_generation_) co_return;
    cluster_images_ = photos;
    scene_clusters_ = scenes;
    scene_image_ids_ = links;
    syncSceneTabIndex();
  } catch (...) {
    failure = std::current_exception();
  }
  // An overtaken load leaves the flag alone, since it now belongs to the newer load. Its failure
  // is still rethrown to its own caller.
  if (generation == load_generation_) is_loading_images_ = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

QFuture<void> FcClusteredController::toggleClusterSelection(const ClusterModel& cluster, bool isCtrlPressed,
                                                           std::optional<int> clusterIndex,
                                                           std::optional<int> isolatedIndex, bool isShiftPressed,
                                                           bool shouldScrollToCluster) {
  return tracked(runToggleClusterSelection(cluster, isCtrlPressed, clusterIndex, isolatedIndex, isShiftPressed,
                                           shouldScrollToCluster));
}

// Takes the cluster by value: the coroutine outlives the caller's reference, and a reload can
// replace the list it came from. The three ways to select are a shift range, a ctrl toggle and a
// plain click, each ending with the photos of the cluster selected last.
AsyncTask<void> FcClusteredController::runToggleClusterSelection(ClusterModel cluster, bool ctrl,
                                                                 std::optional<int> clusterIndex,
                                                                 std::optional<int> isolatedIndex, bool shift,
                                                                 bool scroll) {
  const bool person = !cluster.isIsolated;
  // Persons and suspected clusters are never selected together, so entries of the other kind are
  // dropped first. The loop walks a copy because it removes from the original.
  for (qint64 id : QList<qint64>(selected_cluster_order_)) {
    auto it = std::find_if(all_clusters_.begin(), all_clusters_.end(), [id](const ClusterModel& c) { return c.id == id; });
    if (it == all_clusters_.end()) throw StateError(QStringLiteral("Cluster not found"));
    if (it->isIsolated == person) {
      selected_cluster_ids_.remove(id);
      selected_cluster_order_.removeAll(id);
    }
  }
  is_unclassified_selected_ = false;
  is_suspected_selected_ = !person;
  const QList<ClusterModel> list = person ? clusters() : isolatedClusters();
  auto positionIn = [&](const QList<ClusterModel>& l) {
    for (int i = 0; i < l.size(); ++i) {
      if (l[i].id == cluster.id) return i;
    }
    return -1;
  };
  // The caller's position is used when given; otherwise it is looked up, with -1 for a cluster
  // that isn't in the list.
  const int i = person ? (clusterIndex ? *clusterIndex : positionIn(list))
                       : (isolatedIndex ? *isolatedIndex : positionIn(list));
  // Each kind keeps its own anchor, since the positions refer to two different lists.
  std::optional<int>& anchor = person ? cluster_anchor_ : isolated_anchor_;
  const bool range = person ? (shift && anchor && i >= 0) : (shift && anchor.has_value());
  if (range) {
    // An anchor that doesn't fit the list counts as 0. After the unclassified photos were shown it
    // is -1, so a shift click on index 3 takes 0 to 3.
    const int s = (*anchor >= 0 && *anchor < list.size()) ? *anchor : 0;
    selected_cluster_order_.removeAll(cluster.id);
    // Adds to the selection already there rather than replacing it. With anchor 5 and a click on
    // index 2, entries 2 to 5 are added, and the clicked one is then moved to the end: 3, 4, 5, 2.
    for (int k = std::min(s, i); k <= std::max(s, i); ++k) {
      if (k < 0 || k >= list.size()) continue;
      if (!selected_cluster_ids_.contains(list[k].id)) {
        selected_cluster_ids_.insert(list[k].id);
        selected_cluster_order_ << list[k].id;
      }
    }
    selected_cluster_order_.removeAll(cluster.id);
    selected_cluster_ids_.insert(cluster.id);
    // Appended last so that lastSelectedClusterId() gives the clicked cluster, whose photos are
    // loaded next.
    selected_cluster_order_ << cluster.id;
    anchor = i;
    co_await loadClusterImages(cluster.id);
  } else if (ctrl) {
    if (selected_cluster_ids_.contains(cluster.id)) {
      selected_cluster_ids_.remove(cluster.id);
      selected_cluster_order_.removeAll(cluster.id);
      // Deselecting the only cluster empties the photo side and returns before any load, leaving
      // the anchor where it was.
      if (selected_cluster_order_.isEmpty()) {
        clearCurrentCluster();
        notify();
        co_return;
      }
      anchor = i;
      // After a deselection the photos shown are those of the most recently selected cluster that
      // remains.
      co_await loadClusterImages(selected_cluster_order_.last());
    } else {
      selected_cluster_ids_.insert(cluster.id);
      selected_cluster_order_ << cluster.id;
      anchor = i;
      co_await loadClusterImages(cluster.id);
    }
  } else {
    selected_cluster_ids_ = {cluster.id};
    selected_cluster_order_ = {cluster.id};
    is_suspected_selected_ = !person;
    anchor = i;
    co_await loadClusterImages(cluster.id);
  }
  if (person && scroll && i >= 0) {
    const double offset = scrollOffsetFor(i, is_list_expanded_);
    // The offset is worked out now and sent 50 ms later. Passing this object as the context drops
    // the timer if the controller is deleted before then.
    QTimer::singleShot(50, this, [this, offset] { emit scrollToOffset(offset); });
  }
  notify();
}

QFuture<void> FcClusteredController::selectUnclassified(bool isCtrlPressed, bool isShiftPressed) {
  // Unclassified photos can't be part of a multiple selection, so a click with a modifier does
  // nothing.
  if (isCtrlPressed || isShiftPressed) return QtFuture::makeReadyFuture();
  return tracked(runSelectUnclassified());
}

AsyncTask<void> FcClusteredController::runSelectUnclassified() {
  selected_cluster_ids_.clear();
  selected_cluster_order_.clear();
  current_cluster_.reset();
  is_unclassified_selected_ = true;
  is_suspected_selected_ = false;
  // Overtakes a cluster load still under way, which would otherwise put its photos into this view.
  ++load_generation_;
  co_await reloadUnclassifiedImages();
  // Still a set anchor, though outside the list, so the next shift click on a person selects a
  // range from the top.
  cluster_anchor_ = -1;
}

AsyncTask<void> FcClusteredController::reloadUnclassifiedImages() {
  const quint64 generation = ++load_generation_;
  cluster_images_.clear();
  selected_image_ids_.clear();
  image_anchor_.reset();
  clearSceneTabsState();
  is_loading_images_ = true;
  notify();
  std::exception_ptr failure;
  try {
    QList<ImageModel> photos = co_await clusters_repo_->getUnclassifiedImages(project_.id);
    // A result overtaken by a later selection is dropped. No scenes are loaded here, so this view
    // has no tabs.
    if (generation == load_generation_) cluster_images_ = photos;
  } catch (...) {
    failure = std::current_exception();
  }
  if (generation == load_generation_) is_loading_images_ = false;
  notify();
  if (failure) std::rethrow_exception(failure);
}

// Shows the suspected group with no cluster picked and no photos, so there is nothing to load and
// the future is already finished.
QFuture<void> FcClusteredController::selectSuspected(bool isCtrlPressed, bool isShiftPressed) {
  if (isCtrlPressed || isShiftPressed) return QtFuture::makeReadyFuture();
  ++load_generation_;
  selected_cluster_ids_.clear();
  selected_cluster_order_.clear();
  current_cluster_.reset();
  is_unclassified_selected_ = false;
  is_suspected_selected_ = true;
  cluster_images_.clear();
  selected_image_ids_.clear();
  image_anchor_.reset();
  clearSceneTabsState();
  // Any load overtaken above no longer clears this flag itself, so it has to be done here or the
  // view would stay in its loading state.
  is_loading_images_ = false;
  notify();
  return QtFuture::makeReadyFuture();
}

// The index refers to the list passed in, which has to be the one on display. Shift without a
// usable anchor falls through to the ctrl or plain case.
void FcClusteredController::toggleSelection(qint64 imageId, int index, const QList<ImageModel>& images,
                                            bool isCtrlPressed, bool isShiftPressed) {
  if (isShiftPressed && image_anchor_ && *image_anchor_ < images.size()) {
    // Works in both directions and is clamped to the list: anchor 4 and index 1 add photos 1 to 4
    // to the existing selection.
    const int from = std::max(0, std::min(*image_anchor_, index));
    const int to = std::min(int(images.size()) - 1, std::max(*image_anchor_, index));
    for (int i = from; i <= to; ++i) selected_image_ids_.insert(images[i].id);
  } else if (isCtrlPressed) {
    // remove() reports whether the id was there, so one call both tests and deselects; an absent
    // id is inserted.
    if (!selected_image_ids_.remove(imageId)) selected_image_ids_.insert(imageId);
  } else {
    selected_image_ids_ = {imageId};
  }
  image_anchor_ = index;
  notify();
}

// Takes only the photos of the open scene tab, and the anchor moves to the last of them for a
// following shift click.
void FcClusteredController::selectAllImages() {
  const QList<ImageModel> shown = displayedClusterImages();
  selected_image_ids_.clear();
  for (const ImageModel& m : shown) selected_image_ids_.insert(m.id);
  if (!shown.isEmpty()) image_anchor_ = int(shown.size()) - 1;
  notify();
}

void FcClusteredController::clearSelection() {
  selected_image_ids_.clear();
  image_anchor_.reset();
  notify();
}

std::optional<ImageModel> FcClusteredController::getSelectedSingleImage() const {
  if (selected_image_ids_.size() != 1) return std::nullopt;
  const qint64 id = *selected_image_ids_.begin();
  // Searches the displayed photos only, so a selected photo hidden by the scene tab gives no
  // result.
  for (const ImageModel& m : displayedClusterImages()) {
    if (m.id == id) return m;
  }
  return std::nullopt;
}

QFuture<void> FcClusteredController::toggleClusterListExpanded() {
  // The controller is passed as a parameter instead of captured: parameters live in the coroutine
  // frame, while captures would die with the temporary lambda at the first wait.
  return tracked([](FcClusteredController* self) -> AsyncTask<void> {
    self->is_list_expanded_ = !self->is_list_expanded_;
    // Expanding while the suspected or unclassified group is open moves the view to the first
    // person. In other cases, collapsing included, the selection stays.
    if (self->is_list_expanded_ && (self->is_suspected_selected_ || self->is_unclassified_selected_)) {
      self->is_suspected_selected_ = self->is_unclassified_selected_ = false;
      self->resetView();
      self->isolated_anchor_.reset();
      const QList<ClusterModel> persons = self->clusters();
      if (!persons.isEmpty()) co_await self->runToggleClusterSelection(persons.first(), false, 0, std::nullopt, false, false);
    }
    self->notify();
  }(this));
}

}  // namespace zv::fc

#include "moc_fc_clustered_controller.cpp"
