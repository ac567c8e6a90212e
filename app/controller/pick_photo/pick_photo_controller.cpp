/*
 * Loads a project's photos from their rows, or through a folder scan when there are none, and
 * keeps them as shared objects in one list that the counts, filters and ordering work on. onInit
 * subscribes to remote changes and starts the load: settings and packages first, then photos, the
 * folder watch and the retouch pass. onClose can run while these steps are suspended, so they test
 * is_disposed_ again after waiting. Changes to the view end in changed(), and those that can move
 * cells advance the layout epoch before it.
 */
#include "controller/pick_photo/pick_photo_controller.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <random>

#include "data/database.h"
#include "service/native/image_operations.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/app_paths.h"
#include "utils/file_util.h"
#include "utils/recursive_folder_watcher.h"

namespace zv {

namespace {

// The size shown while the real one is unknown.
constexpr double kUnknownSide = 500;

// A photo has to pass the star test and then the flag test. starCompare 0 means at least, 1 at
// most and 2 exactly, and a starValue of 0 turns the star test off. With starValue 3 and
// starCompare 1, photos of 0 to 3 stars pass, so unrated ones are included. A flagFilter of 1 or 2
// asks for that flag, and 3 for photos without one.
bool passesStarAndFlag(const LocalPhoto& p, int flagFilter, int starCompare, int starValue) {
  if (starValue > 0) {
    if (starCompare == 0 && p.stars < starValue) return false;
    if (starCompare == 1 && p.stars > starValue) return false;
    if (starCompare == 2 && p.stars != starValue) return false;
  }
  if (flagFilter == 1 || flagFilter == 2) return p.flag == flagFilter;
  if (flagFilter == 3) return p.flag == 0;
  return true;
}

std::mt19937 freshRandom() { return std::mt19937(std::random_device{}()); }

}  // namespace

// Members are initialised in the order the class declares them: services_ has to precede db_, and
// db_ the repositories built on it. db_ is a reference, so a database passed in must outlive the
// controller.
PickPhotoController::PickPhotoController(std::optional<QSet<QString>> pickOnlyNormalizedPaths, PpProject project,
                                         PickPhotoServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      db_(services_.database ? *services_.database : AppDatabase::instance()),
      images_(db_),
      projects_(db_),
      settings_repo_(db_),
      packages_(db_),
      project_(std::move(project)),
      pick_only_(std::move(pickOnlyNormalizedPaths)) {}

// Covers a controller destroyed without onClose. The bus callback captures `this` and must not
// outlive it; a handle of 0 means there is no subscription to drop.
PickPhotoController::~PickPhotoController() {
  if (!is_disposed_ && remote_sync_handle_ != 0) bus().off(QLatin1String(events::kPpPickRemoteSync), remote_sync_handle_);
}

void PickPhotoController::onInit() {
  is_disposed_ = false;
  remote_sync_handle_ = bus().on(QLatin1String(events::kPpPickRemoteSync), [this](const std::any& payload) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such events are ignored, as are those of other projects.
    const auto* sync = std::any_cast<PpPickRemoteSyncPayload>(&payload);
    if (!sync || sync->projectId != project_.id) return;
    applyRemotePickSync(*sync);
  });
  initial_load_ = initFromProject();
}

void PickPhotoController::onClose() {
  if (is_disposed_) return;
  // Set before the teardown so that suspended steps stop at their next check, and a second call
  // returns without repeating the stats update and the event.
  is_disposed_ = true;
  bus().off(QLatin1String(events::kPpPickRemoteSync), remote_sync_handle_);
  remote_sync_handle_ = 0;
  if (watcher_) watcher_->stop();
  projects_.updateProjectStats(project_.id);
  bus().emitEvent(QLatin1String(events::kPpProjectUpdated), project_.id);
}

AsyncTask<void> PickPhotoController::loadSettingsAndPackages(bool createMissing) {
  auto read = settings_repo_.getProjectSettings(project_.id);
  std::optional<PpProjectSettings> settings = co_await read;
  if (!settings && createMissing) {
    auto made = settings_repo_.createProjectSettingsFromDefaultPickPreset(project_.id);
    settings = co_await made;
  }
  if (is_disposed_) co_return;
  settings_ = settings;
  if (settings_) {
    pick_mode_ = settings_->pickMode;
    is_pass_mode_ = settings_->isPassMode > 0;
  }
  watermark_dir_ = AppPaths::getPpProjectWatermarkDir(project_.id, project_.name);
  auto listed = packages_.listByProject(project_.id);
  QList<PpProjectUpsellPackage> packages = co_await listed;
  if (is_disposed_) co_return;
  upsell_packages_ = packages;
  // Runs last, when both the settings and the package list are in place.
  syncSelectedUpsellPackagesFromProjectSettings();
}

AsyncTask<void> PickPhotoController::initFromProject() {
  auto reread = projects_.getProject(project_.id);
  // The project passed to the constructor may be out of date; it is kept when the database returns
  // none.
  if (std::optional<PpProject> fresh = co_await reread) project_ = *fresh;
  co_await loadSettingsAndPackages(true);
  if (is_disposed_) co_return;
  is_loading_ = true;
  emit changed();

  auto stored = images_.getProjectImages(project_.id);
  const QList<PpImage> rows = co_await stored;
  if (is_disposed_) co_return;
  if (!rows.isEmpty()) {
    total_count_ = int(rows.size());
    emit changed();
    for (const PpImage& row : rows) {
      photos_ << photoFromRow(row, true);
      // Notifies after every twelfth photo and after the last: 30 rows give signals at 12, 24 and
      // 30. total_count_ is set beforehand, so a listener can show progress.
      if (photos_.size() % 12 == 0 || photos_.size() == total_count_) emit changed();
    }
    total_count_ = int(photos_.size());
    condition_ = is_pass_mode_ ? 1 : 0;
    is_loading_ = false;
    applyPhotoListOrdering();
    // Not awaited, so the watch and the phase step below do not wait for the sizes.
    remeasureUnknownSizes();
  } else {
    co_await scanAndLoadPhotos();
    if (is_disposed_) co_return;
  }
  QFuture<void> watching = startWatching();
  co_await watching;
  if (is_disposed_) co_return;
  retouch_pass_ = startRetouchingIfNeeded();
  // A project still waiting moves on to picking when its loaded photos already carry marks that
  // count in the current pick mode.
  if (project_.pickPhase == kPpPhaseWaiting && hasActivePickSelection()) {
    co_await persistPickPhase(kPpPhasePicking);
  } else {
    emit changed();
  }
}

LocalPhotoPtr PickPhotoController::photoFromRow(const PpImage& row, bool clearMissingRetouch) {
  auto photo = std::make_shared<LocalPhoto>();
  photo->id = row.id;
  photo->path = row.path;
  photo->name = row.name;
  const bool known = row.width >= 1 && row.height >= 1;
  photo->size = known ? QSizeF(double(row.width), double(row.height)) : QSizeF(kUnknownSide, kUnknownSide);
  photo->sizeMeasured = known;
  if (!known) unknown_size_ids_.insert(row.id);
  photo->status = row.status;
  photo->stars = row.stars;
  photo->flag = row.flag;
  photo->recommended = row.recommended;
  photo->tags = row.tags;
  photo->remark = row.remark;
  photo->retouchedPath = row.retouchedPath;
  // A retouched copy that has gone from disk is cleared in the row and in the object, so the photo
  // does not point at a missing file.
  if (clearMissingRetouch && photo->retouchedPath && !QFileInfo::exists(*photo->retouchedPath)) {
    images_.updateImageRetouchedPath(row.id, std::nullopt);
    photo->retouchedPath.reset();
  }
  return photo;
}

// The call itself can throw, and so can the future when awaited, hence the two try blocks. Either
// failure, or a side below 1, comes back as no size.
AsyncTask<std::optional<QSize>> PickPhotoController::measure(QString path) {
  QFuture<bridge::ImageDimensions> pending;
  try {
    pending = services_.imageDimensions ? services_.imageDimensions(path) : ::getImageDimensions(path);
  } catch (const std::exception&) {
    co_return std::nullopt;  // the engine is not ready
  }
  try {
    const bridge::ImageDimensions d = co_await pending;
    if (d.width < 1 || d.height < 1) co_return std::nullopt;
    co_return QSize(int(d.width), int(d.height));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

AsyncTask<void> PickPhotoController::remeasureUnknownSizes() {
  // A size the engine could not read is kept unknown and tried again here.
  const QList<LocalPhotoPtr> photos = photos_;
  // Walks a copy of the list, because photos_ may be reordered or changed while a measurement is
  // awaited. The copy holds the same shared objects, so a new size still reaches the displayed
  // photo.
  for (const LocalPhotoPtr& photo : photos) {
    if (is_disposed_) co_return;
    if (!unknown_size_ids_.contains(photo->id)) continue;
    const std::optional<QSize> size = co_await measure(photo->path);
    if (!size || is_disposed_) continue;
    co_await images_.updateImageSize(photo->id, size->width(), size->height());
    unknown_size_ids_.remove(photo->id);
    photo->size = QSizeF(*size);
    photo->sizeMeasured = true;
    bumpMasonryLayoutEpoch();
    emit changed();
  }
}

// An unknown size is stored as 0 × 0, which photoFromRow reads back as unknown. In pass mode a new
// photo starts out picked.
PpImage PickPhotoController::newRow(const QString& path, std::optional<QSize> size, qint64 createdAt) const {
  PpImage row;
  row.projectId = project_.id;
  row.path = path;
  row.name = QFileInfo(path).fileName();
  row.width = size ? size->width() : 0;
  row.height = size ? size->height() : 0;
  row.status = is_pass_mode_ ? 1 : 0;
  row.createdAt = createdAt;
  return row;
}

// A missing set and an empty one both mean no restriction. The path must be normalised the same
// way as the set's entries, since the lookup is exact.
bool PickPhotoController::belongsToProject(const QString& normalizedPath) const {
  return !pick_only_ || pick_only_->isEmpty() || pick_only_->contains(normalizedPath);
}

LocalPhotoPtr PickPhotoController::findByPath(const QString& path) const {
  for (const LocalPhotoPtr& p : photos_) {
    if (p->path == path) return p;
  }
  return nullptr;
}

int PickPhotoController::getSelectedCount() const {
  return int(std::count_if(photos_.begin(), photos_.end(), [](const LocalPhotoPtr& p) { return p->status == 1; }));
}

int PickPhotoController::getStarOrFlagPhotoCount() const {
  return int(std::count_if(photos_.begin(), photos_.end(),
                           [](const LocalPhotoPtr& p) { return p->stars > 0 || p->flag > 0; }));
}

bool PickPhotoController::hasActivePickSelection() const {
  return pick_mode_ == 1 ? getStarOrFlagPhotoCount() > 0 : getSelectedCount() > 0;
}

QList<LocalPhotoPtr> PickPhotoController::filteredByStarList() const {
  // star_compare_ is left out of this test because it has no effect without a star value above 0.
  if (star_filter_ == 0 && flag_filter_ == 0) return photos_;
  QList<LocalPhotoPtr> out;
  for (const LocalPhotoPtr& p : photos_) {
    if (passesStarAndFlag(*p, flag_filter_, star_compare_, star_filter_)) out << p;
  }
  return out;
}

// The conditions come in as arguments, so the page's own filters play no part in an export.
QList<LocalPhotoPtr> PickPhotoController::getExportPhotos(int flagFilter, int starCompare, int starValue) const {
  QList<LocalPhotoPtr> out;
  for (const LocalPhotoPtr& p : photos_) {
    if ((flagFilter == 0 && starValue == 0) || passesStarAndFlag(*p, flagFilter, starCompare, starValue)) out << p;
  }
  return out;
}

QList<LocalPhotoPtr> PickPhotoController::selectedPhotoList() const {
  QList<LocalPhotoPtr> out;
  for (const LocalPhotoPtr& p : photos_) {
    if (p->status == 1) out << p;
  }
  return out;
}

QStringList PickPhotoController::selectedNameList() const {
  QStringList out;
  for (const LocalPhotoPtr& p : photos_) {
    if (p->status == 1) out << p->name;
  }
  return out;
}

// Reorders photos_ in place, by file name or at random, with recommended photos in front when
// pinning is on. Each random run draws a new seed, so calling this again gives another order.
void PickPhotoController::applyPhotoListOrdering() {
  if (photos_.isEmpty()) {
    emit changed();
    return;
  }
  const bool pin = settings_ && settings_->recommendPinFirst > 0;
  const bool random = settings_ && settings_->randomOrder >= 1;
  if (!random) {
    std::stable_sort(photos_.begin(), photos_.end(), [pin](const LocalPhotoPtr& a, const LocalPhotoPtr& b) {
      const bool ra = a->recommended > 0;
      const bool rb = b->recommended > 0;
      // The names decide only within a group: with pinning, a recommended "b.jpg" still comes
      // before an ordinary "a.jpg".
      if (pin && ra != rb) return ra;
      return FileUtil::compareFileNames(a->name, b->name) < 0;
    });
  } else {
    std::mt19937 generator = freshRandom();
    if (pin) {
      QList<LocalPhotoPtr> recommended;
      QList<LocalPhotoPtr> others;
      // The two groups are shuffled separately, because one shuffle of the whole list would lose
      // the pinning.
      for (const LocalPhotoPtr& p : photos_) (p->recommended > 0 ? recommended : others) << p;
      std::shuffle(recommended.begin(), recommended.end(), generator);
      std::shuffle(others.begin(), others.end(), generator);
      photos_ = recommended + others;
    } else {
      std::shuffle(photos_.begin(), photos_.end(), generator);
    }
  }
  bumpMasonryLayoutEpoch();
  emit changed();
}

// Photos are not filtered here; filteredByStarList applies the value when it is next called. The
// epoch moves before the signal so that listeners already read the new one.
void PickPhotoController::changeStarFilter(int value) {
  star_filter_ = value;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::changeStarCompare(int value) {
  star_compare_ = value;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::changeFlagFilter(int value) {
  flag_filter_ = value;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::changeCondition(int value) {
  condition_ = value;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::clearStarFilter() {
  // Resets the three filter values but leaves condition_ and the visibility of the filter bar as
  // they are.
  star_filter_ = star_compare_ = flag_filter_ = 0;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::toggleStarFilter() {
  show_star_filter_ = !show_star_filter_;
  emit changed();
}

// Inverse of setGridThumbnailFromSliderT: a size of 300 gives sqrt(100 / 400) = 0.5.
double PickPhotoController::gridThumbnailSliderT() const {
  return std::sqrt((std::clamp(grid_thumbnail_size_, 200, 600) - 200) / 400.0);
}

void PickPhotoController::setGridThumbnailFromSliderT(double t) {
  const double clamped = std::clamp(t, 0.0, 1.0);
  // Squaring gives finer steps at the small end: t = 0.5 gives 400 × 0.25 + 200 = 300, not the
  // middle value 400.
  const int size = std::clamp(int(std::lround(400 * clamped * clamped + 200)), 200, 600);
  // Small slider moves can round to the same size, and returning here spares the view a new
  // layout.
  if (size == grid_thumbnail_size_) return;
  grid_thumbnail_size_ = size;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void PickPhotoController::setPickListLayout(int value) {
  const int v = std::clamp(value, 0, 1);
  if (v == pick_list_layout_) return;
  bumpMasonryLayoutEpoch();
  pick_list_layout_ = v;
  emit changed();
}

// Out-of-range values are clamped to 0 or 1. Unlike setPickListLayout, this leaves the layout
// epoch alone.
void PickPhotoController::setPickThumbFit(int value) {
  const int v = std::clamp(value, 0, 1);
  if (v == pick_thumb_fit_) return;
  pick_thumb_fit_ = v;
  emit changed();
}

void PickPhotoController::setPickShowPhotoInfo(int value) {
  const int v = std::clamp(value, 0, 1);
  if (v == pick_show_photo_info_) return;
  pick_show_photo_info_ = v;
  emit changed();
}

void PickPhotoController::bumpWatermarkImageEpoch() {
  // The page drops its cached image of the file when the epoch moves.
  ++watermark_image_epoch_;
  emit changed();
}

void PickPhotoController::say(PickNotice::Severity severity, const QString& title, const QString& text) {
  emit notice({severity, title, text});
}

void PickPhotoController::track(const QString& event, const TrackOptions& options) {
  // A supplied hook replaces the tracking service entirely, so an event goes to one of the two.
  if (services_.track) {
    services_.track(event, QStringLiteral("pick_photo"), options);
  } else {
    TrackingService::instance().track(event, QStringLiteral("pick_photo"), options);
  }
}

}  // namespace zv

#include "moc_pick_photo_controller.cpp"
