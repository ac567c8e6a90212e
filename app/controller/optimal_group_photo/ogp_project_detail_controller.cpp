/*
 * Keeps the state behind an open group photo project: its photos, the selection, replacement maps,
 * faces and measured sizes. Loads requested through initData run one after another on a chain,
 * each reading photos, project and replacement state before the views are told and the warm-ups
 * start. Photos that have been baked use another table of faces, so the face lookups first ask
 * which of the two applies. Coroutines hold a guarded pointer where the page may close during a
 * read, and test it before touching members. onInit subscribes to the import and deletion events
 * and starts the first load; onClose ends what onInit began and flushes strokes not yet saved.
 */
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "service/native/face_cluster_service.h"
#include "service/native/image_operations.h"
#include "service/native/ogp_face_edit_previews.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/errors/error_format.h"
#include "service/optimal_group_photo/ogp_bake_swap.h"
#include "service/optimal_group_photo/ogp_legacy_preview_purge.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>

#include <algorithm>

namespace zv::ogp {

namespace {

// The guarded pointers turn null when a controller is destroyed, so an old entry reads as no
// controller instead of dangling.
QHash<QString, QPointer<OgpProjectDetailController>>& detailRegistry() {
  static QHash<QString, QPointer<OgpProjectDetailController>> registry;
  return registry;
}

// The type held by std::any has to match exactly, so a project id sent as int needs its own test.
// Any other payload counts as another project instead of throwing.
bool payloadIsProject(const std::any& payload, qint64 projectId) {
  if (payload.type() == typeid(qint64)) return std::any_cast<qint64>(payload) == projectId;
  if (payload.type() == typeid(int)) return std::any_cast<int>(payload) == projectId;
  return false;
}

}  // namespace

// Fills in each service the caller left out, so the rest of the class can call the required ones
// without testing them. The default for groupPhoto has to come before the fusion service, which is
// handed that same instance.
OgpProjectDetailController::OgpProjectDetailController(OgpProject project, OgpDetailServices services, QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      services_(std::move(services)),
      db_(services_.database ? *services_.database : AppDatabase::instance()) {
  if (!services_.groupPhoto) services_.groupPhoto = std::make_shared<OptimalGroupPhotoService>();
  if (!services_.faces) services_.faces = std::make_shared<FaceClusterService>();
  if (!services_.facePreviews) services_.facePreviews = std::make_shared<OgpFaceEditPreviews>();
  if (!services_.imageDimensions) services_.imageDimensions = [](const QString& p) { return getImageDimensions(p); };
  strokes_ = new OgpRetouchStrokesState(
      project_.path,
      [this](const QString& text) {
        if (services_.showNotice) services_.showNotice({OgpNotice::Severity::error, QString(), text});
      },
      this);
  // Strokes arrive some time after they are asked for; this signal has the views draw them then.
  connect(strokes_, &OgpRetouchStrokesState::strokesLoaded, this, [this] { emit changed(); });
  fusion_compose_ = std::make_shared<OgpFusionComposeService>(services_.groupPhoto);
  fused_previews_ = std::make_unique<OgpFusedPreviewState>(fusedPreviewHost());
  if (!services_.regenerateFusedPreview) {
    services_.regenerateFusedPreview = [this](qint64 id, std::function<void(const QString&)> onMessage) {
      OgpProgressCallback progress;
      // The regeneration reports a fraction and a text, the service passes on the text alone.
      // Without a listener the progress callback stays empty.
      if (onMessage) progress = [onMessage](double, const QString& message) { onMessage(message); };
      return regenerateFusedPreviewForImage(id, std::move(progress));
    };
  }
  if (!services_.hydrateFusedPreviewForSelected) {
    services_.hydrateFusedPreviewForSelected = [this] { return hydrateFusedPreviewForSelected(); };
  }
  initAiInpaintState();
}

// The handlers capture this, so they must not outlive it. After onClose the list is empty and
// nothing is taken off twice.
OgpProjectDetailController::~OgpProjectDetailController() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
}

// For coroutines that owe their caller a value: with the controller gone they fail with a clear
// error rather than return something that looks like a real answer, such as an empty list of
// faces.
void OgpProjectDetailController::throwIfClosed(const QPointer<OgpProjectDetailController>& self) {
  if (!self) throw StateError(QStringLiteral("合照项目已关闭"));
}

QString OgpProjectDetailController::registryTag(qint64 projectId) { return QStringLiteral("ogp-detail-%1").arg(projectId); }

// One project has one current controller. Registering another closes the earlier one first, so its
// strokes are flushed and its listeners leave the bus; registering the same one again does not
// close it.
void OgpProjectDetailController::registerInstance(OgpProjectDetailController* controller) {
  const QString tag = registryTag(controller->project().id);
  QPointer<OgpProjectDetailController> earlier = detailRegistry().value(tag);
  // Ended, not deleted: its owner may still be awaiting its work.
  if (earlier && earlier != controller) earlier->onClose();
  detailRegistry().insert(tag, controller);
}

// Gives null both for a project that was not registered and for one whose controller has been
// destroyed.
OgpProjectDetailController* OgpProjectDetailController::registered(qint64 projectId) {
  return detailRegistry().value(registryTag(projectId)).data();
}

void OgpProjectDetailController::onInit() {
  // Kept by value for the handlers, which use it to pass over events of other projects.
  const qint64 id = project_.id;
  listeners_ << qMakePair(QString::fromLatin1(events::kOgpImagesImported),
                          bus().on(events::kOgpImagesImported, [this, id](const std::any& p) {
                            if (!payloadIsProject(p, id)) return;
                            // A refresh whose reads were quick has already cleared the
                            // mark by the time it returns; storing it would leave it set.
                            QFuture<void> refresh(handleImagesImported());
                            if (!refresh.isFinished()) pending_import_refresh_ = refresh;
                          }));
  listeners_ << qMakePair(QString::fromLatin1(events::kOgpImagesDeleted),
                          bus().on(events::kOgpImagesDeleted, [this, id](const std::any& p) {
                            if (payloadIsProject(p, id)) initData();
                          }));
  // The first load waits for the next turn of the event loop, so whoever calls onInit can finish
  // setting up before signals arrive.
  QTimer::singleShot(0, this, [this] { initData(); });
}

void OgpProjectDetailController::onClose() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  // Emptied so that the destructor, or a second close, finds nothing left to unsubscribe.
  listeners_.clear();
  if (ai_inpaint_.running) cancelAiInpaint();
  emit closing();
  // Strokes are saved with a delay; what is still waiting has to be written now, as the page will
  // not be there later.
  strokes_->flushPending();
  // Fire and forget: nothing waits on the engine dropping its cache.
  try {
    services_.groupPhoto->clearPreviewBaseCache();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP clear preview base cache: ") + errorText(e);
  }
}

// Queues a load behind those already asked for, so two of them do not interleave their reads and
// writes of images_. The future returned belongs to this load alone.
QFuture<void> OgpProjectDetailController::initData(bool selectLeastDefect) {
  // Shared because a QPromise can be moved but not copied, and both the success and the failure
  // continuation need it.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  init_chain_.append([this, promise, selectLeastDefect]() -> QFuture<void> {
    QFuture<void> load = initDataCore(selectLeastDefect);
    // The chain goes on whatever this load's outcome; the caller gets it.
    return load
        .then([promise] { promise->finish(); })
        .onFailed([promise](const std::exception&) {
          promise->setException(std::current_exception());
          promise->finish();
        });
  });
  return promise->future();
}

// Reads the photos first, since the replacement state and the selection are both worked out from
// that list. The errors of these reads go to the caller.
AsyncTask<void> OgpProjectDetailController::loadImagesAndState() {
  const qint64 id = project_.id;
  QFuture<QList<OgpImageModel>> readingImages =
      db_.read([id](SqliteConnection& c) { return OgpImageRepository::getProjectImages(c, id); });
  images_ = co_await readingImages;
  QSet<qint64> listed;
  for (const OgpImageModel& image : images_) listed.insert(image.id);
  // Previews of photos no longer in the project are let go here, before the new state is filled
  // in.
  fused_previews_->keepOnly(listed);
  QFuture<std::optional<OgpProject>> readingProject =
      db_.read([id](SqliteConnection& c) { return OgpProjectRepository::getProject(c, id); });
  const std::optional<OgpProject> project = co_await readingProject;
  if (project) project_ = *project;
  co_await runLoadReplacementState();
  // If three photos remain and the index was 4, it becomes 2; with an empty list it becomes 0,
  // which is why selectedImage tests for emptiness.
  if (selected_index_ >= images_.size()) selected_index_ = std::max(0, int(images_.size()) - 1);
  // Clamping may have made an extra selected photo the current one. The set is rebuilt without it
  // and without positions past the end, then the order list follows.
  QSet<int> kept;
  for (int i : multi_selected_indices_) {
    if (i >= 0 && i < images_.size() && i != selected_index_) kept.insert(i);
  }
  multi_selected_indices_ = kept;
  syncMultiSelectionOrder();
}

// Read errors are caught and shown here, so the load still counts as finished and the caller's
// future does not fail because of them. The steps after the catch run in both cases, which ends
// the loading state even then.
AsyncTask<void> OgpProjectDetailController::initDataCore(bool selectLeastDefect) {
  // The loading state is shown when there is nothing to look at yet; a reload leaves the present
  // photos on screen.
  if (images_.isEmpty()) {
    is_loading_ = true;
    emit changed();
  }
  std::exception_ptr failure;
  QString shown;
  try {
    if (!bakes_repaired_) {
      // Set before the await, so the repair is tried once per controller even if it throws.
      bakes_repaired_ = true;
      QFuture<int> repairing = ogpRepairInterruptedBakes(db_, project_.id, project_.path);
      if (const int repaired = co_await repairing) qInfo() << "ogp: bakes stopped midway repaired:" << repaired;
    }
    co_await loadImagesAndState();
    // The cached faces belong to the rows as they were before this load. The generation number
    // rises with a successful load, not with a failed one.
    clearFaceCache();
    ++face_data_generation_;
  } catch (const std::exception& e) {
    failure = std::current_exception();
    shown = formatUserError(e);
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("OGP initData failed(projectId=%1): ").arg(project_.id) + errorText(failure);
    if (services_.showNotice) services_.showNotice({OgpNotice::Severity::error, QStringLiteral("加载失败"), shown});
  }
  is_loading_ = false;
  emit changed();
  // An empty project will probably get an import next, so the models for it are loaded ahead.
  if (images_.isEmpty()) maybeWarmupImportModels();
  startSelectedWarmups();
  if (services_.refreshLeastDefectImage) {
    // When the choice of photo is asked for, the load is complete after it has been made;
    // otherwise the refresh runs on by itself and nobody waits.
    if (selectLeastDefect) co_await services_.refreshLeastDefectImage(true);
    else services_.refreshLeastDefectImage(false);
  }
}

QFuture<void> OgpProjectDetailController::reloadImagesKeepSelection(qint64 imageId) {
  return runReloadKeepSelection(imageId);
}

// Finds the photo again by id, because its position may have moved. If it is no longer listed, the
// index clamped by the reload stays.
AsyncTask<void> OgpProjectDetailController::runReloadKeepSelection(qint64 imageId) {
  co_await loadImagesAndState();
  for (int i = 0; i < images_.size(); ++i) {
    if (images_[i].id == imageId) selected_index_ = i;
  }
  // The photo found may have been one of the extra selected ones; as current photo it has to leave
  // them.
  multi_selected_indices_.remove(selected_index_);
  emit changed();
  startSelectedWarmups();
}

void OgpProjectDetailController::startSelectedWarmups() {
  preview_warmup_ = warmPreviewBaseForSelected();
  if (services_.hydrateFusedPreviewForSelected) services_.hydrateFusedPreviewForSelected();
}

QFuture<void> OgpProjectDetailController::loadReplacementState() { return runLoadReplacementState(); }

AsyncTask<void> OgpProjectDetailController::runLoadReplacementState() {
  // Gathers the five answers of one database job. The members are assigned together after it, so a
  // failed read leaves the earlier state whole.
  struct State {
    QHash<qint64, qint64> donors;
    QHash<qint64, double> ranges;
    QSet<qint64> replaced, aiEdited, baked;
  };
  const qint64 id = project_.id;
  QFuture<State> reading = db_.read([id](SqliteConnection& c) {
    return State{OgpReplacementRepository::mapForProject(c, id), OgpReplacementRepository::replaceRangeMapForProject(c, id),
                 OgpReplacementRepository::imageIdsWithReplacementsInProject(c, id),
                 OgpAiInpaintEditRepository::imageIdsWithEditsInProject(c, id),
                 OgpBakedImageRepository::imageIdsWithBakedInProject(c, id)};
  });
  const State s = co_await reading;
  image_ids_with_baked_base_ = s.baked;
  replacement_source_by_target_ = s.donors;
  replace_range_by_target_ = s.ranges;
  image_ids_with_replacements_ = s.replaced;
  image_ids_with_ai_edits_ = s.aiEdited;
  QList<qint64> imageIds;
  for (const OgpImageModel& image : images_) imageIds << image.id;
  // Clean-up of old files on the side: its future is dropped and the load does not wait for it.
  purgeLegacyAiRetouchPreviews(std::move(imageIds));
}

QFuture<void> OgpProjectDetailController::refreshImageEditFlags(qint64 imageId) {
  // The controller may go while the reads run (the page closed).
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId) -> AsyncTask<void> {
    // Whether the photo is baked has to be known first, as the replacement query is told which
    // kind of face it deals with.
    const bool uses = co_await self->imageUsesBakedFaces(imageId);
    if (!self) co_return;
    auto reading = self->db_.read([imageId, uses](SqliteConnection& c) {
      return std::pair{OgpReplacementRepository::imageHasReplacements(c, imageId, uses),
                       OgpAiInpaintEditRepository::imageHasEdits(c, imageId)};
    });
    const auto [replaced, aiEdited] = co_await reading;
    if (!self) co_return;
    // Sets or clears the flag, so that removing the last replacement is noticed just like adding
    // the first. The same goes for the AI edits.
    if (replaced) self->image_ids_with_replacements_.insert(imageId);
    else self->image_ids_with_replacements_.remove(imageId);
    if (aiEdited) self->image_ids_with_ai_edits_.insert(imageId);
    else self->image_ids_with_ai_edits_.remove(imageId);
  }(this, imageId);
}

// The set in memory is enough for a yes. A photo missing from it may have been baked since the
// last load, so a no comes from the database.
QFuture<bool> OgpProjectDetailController::imageUsesBakedFaces(qint64 imageId) {
  if (image_ids_with_baked_base_.contains(imageId)) return QtFuture::makeReadyFuture(true);
  return db_.read(
      [imageId](SqliteConnection& c) { return OgpBakedImageRepository::getByImageId(c, imageId).has_value(); });
}

// Answers from the cache when it can; an empty list counts as cached too, so a photo without faces
// is not read again. Whoever changes faces has to call clearFaceCache, or the old list stays in
// use.
QFuture<QList<OgpFaceModel>> OgpProjectDetailController::facesOnImage(qint64 imageId) {
  if (face_cache_.contains(imageId)) return QtFuture::makeReadyFuture(face_cache_.value(imageId));
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId) -> AsyncTask<QList<OgpFaceModel>> {
    const bool baked = co_await self->imageUsesBakedFaces(imageId);
    throwIfClosed(self);
    QFuture<QList<OgpFaceModel>> reading = self->db_.read([imageId, baked](SqliteConnection& c) {
      return baked ? OgpBakedFaceRepository::getFacesForImage(c, imageId)
                   : OgpClusterRepository::getFacesForImage(c, imageId);
    });
    const QList<OgpFaceModel> faces = co_await reading;
    throwIfClosed(self);
    self->face_cache_.insert(imageId, faces);
    co_return faces;
  }(this, imageId);
}

QFuture<QHash<qint64, QList<OgpFaceModel>>> OgpProjectDetailController::loadAllFacesByImageId() {
  return [](QPointer<OgpProjectDetailController> self) -> AsyncTask<QHash<qint64, QList<OgpFaceModel>>> {
    const qint64 id = self->project_.id;
    QList<qint64> ids;
    for (const OgpImageModel& image : self->images_) ids << image.id;
    // Named before the await: GCC 12 destroys a co_await's temporaries twice.
    auto reading = self->db_.read([id, ids](SqliteConnection& c) {
      // Which photos are baked is read in the same job as their faces, so the choice of table does
      // not rest on the set in memory.
      const QSet<qint64> baked = OgpBakedImageRepository::imageIdsWithBakedInProject(c, id);
      QHash<qint64, QList<OgpFaceModel>> out;
      for (qint64 imageId : ids) {
        QList<OgpFaceModel> faces = baked.contains(imageId) ? OgpBakedFaceRepository::getFacesForImage(c, imageId)
                                                            : OgpClusterRepository::getFacesForImage(c, imageId);
        // Gives each photo's faces a fixed order by id, whichever table they come from.
        std::sort(faces.begin(), faces.end(), [](const OgpFaceModel& a, const OgpFaceModel& b) { return a.id < b.id; });
        out.insert(imageId, faces);
      }
      return std::pair{baked, out};
    });
    auto [baked, byImage] = co_await reading;
    throwIfClosed(self);
    // The fresh answer replaces the set, and the lists go into the cache, so later calls of
    // facesOnImage need no query.
    self->image_ids_with_baked_base_ = baked;
    for (auto it = byImage.cbegin(); it != byImage.cend(); ++it) self->face_cache_.insert(it.key(), it.value());
    co_return byImage;
  }(this);
}

// The two tables number their faces separately: the same key can mean different faces. The photo
// decides which table the key belongs to.
QFuture<std::optional<OgpFaceModel>> OgpProjectDetailController::faceByActiveId(qint64 faceKey, qint64 imageId) {
  return [](QPointer<OgpProjectDetailController> self, qint64 faceKey, qint64 imageId) -> AsyncTask<std::optional<OgpFaceModel>> {
    const bool baked = co_await self->imageUsesBakedFaces(imageId);
    throwIfClosed(self);
    QFuture<std::optional<OgpFaceModel>> reading = self->db_.read([faceKey, baked](SqliteConnection& c) {
      return baked ? OgpBakedFaceRepository::getById(c, faceKey) : OgpClusterRepository::getRepresentativeFace(c, faceKey);
    });
    co_return co_await reading;
  }(this, faceKey, imageId);
}

// Translates a face to the one in use on the photo. On a baked photo a detected face is looked up
// through its original id; if baking left no counterpart, the face passed in comes back.
QFuture<OgpFaceModel> OgpProjectDetailController::activeFaceOnImage(qint64 imageId, OgpFaceModel face) {
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId, OgpFaceModel face) -> AsyncTask<OgpFaceModel> {
    const bool baked = co_await self->imageUsesBakedFaces(imageId);
    throwIfClosed(self);
    // Nothing to translate when the photo is not baked, or when the face is already a baked one of
    // this very photo.
    if (!baked || (face.isBakedFace && face.imageId == imageId)) co_return face;
    const qint64 faceId = face.id;
    QFuture<std::optional<OgpFaceModel>> reading = self->db_.read(
        [imageId, faceId](SqliteConnection& c) { return OgpBakedFaceRepository::getByOriginalFaceId(c, imageId, faceId); });
    const std::optional<OgpFaceModel> redetected = co_await reading;
    co_return redetected.value_or(face);
  }(this, imageId, std::move(face));
}

std::optional<OgpImageModel> OgpProjectDetailController::imageById(qint64 imageId) const {
  for (const OgpImageModel& image : images_) {
    if (image.id == imageId) return image;
  }
  return std::nullopt;
}

// Photos outside the loaded list are still found in the database, limited to this project; an
// empty result means the project has no such photo.
QFuture<std::optional<OgpImageModel>> OgpProjectDetailController::resolveImage(qint64 imageId) {
  if (auto image = imageById(imageId)) return QtFuture::makeReadyFuture(image);
  const qint64 projectId = project_.id;
  return db_.read(
      [imageId, projectId](SqliteConnection& c) { return OgpImageRepository::getImageById(c, imageId, projectId); });
}

std::optional<OgpImageModel> OgpProjectDetailController::selectedImage() const {
  if (images_.isEmpty()) return std::nullopt;
  // The list is not empty here, so the bounds are valid, and a stale index is pulled back onto an
  // existing photo.
  return images_[std::clamp(selected_index_, 0, int(images_.size()) - 1)];
}

QString OgpProjectDetailController::workBasePathFor(const OgpImageModel& image) const {
  return ogpWorkBaseImagePath(project_.path, image.id, image.path);
}

// Gives the engine and the measuring service a path that does not depend on the working directory.
// If none can be formed, the path stays as it was built.
QString OgpProjectDetailController::workBaseAbsPathFor(const OgpImageModel& image) const {
  const QString path = workBasePathFor(image);
  const QString abs = QFileInfo(path).absoluteFilePath();
  return abs.isEmpty() ? path : abs;
}

// Measures the picture that edits are drawn on and remembers the result. A missing file, an
// unreadable one or a size of zero leads to the size stored with the photo, and without that to
// 600 high and 800 wide. This substitute is remembered as well, so a bad file is not measured at
// every call.
QFuture<OgpLogicalSize> OgpProjectDetailController::ensureWorkBaseLogical(OgpImageModel image) {
  if (work_base_logical_sizes_.contains(image.id)) {
    return QtFuture::makeReadyFuture(work_base_logical_sizes_.value(image.id));
  }
  return [](OgpProjectDetailController* self, OgpImageModel image) -> AsyncTask<OgpLogicalSize> {
    const QString path = self->workBaseAbsPathFor(image);
    QPointer<OgpProjectDetailController> guard(self);
    std::exception_ptr failure;
    try {
      if (QFileInfo::exists(path)) {
        const bridge::ImageDimensions d = co_await self->services_.imageDimensions(path);
        // The page has closed: the measured size still goes back to the caller, but nothing is
        // stored. Note that height comes before width in this type.
        if (!guard) co_return OgpLogicalSize{qint64(d.height), qint64(d.width)};
        if (d.width > 0 && d.height > 0) {
          const OgpLogicalSize size{qint64(d.height), qint64(d.width)};
          self->work_base_logical_sizes_.insert(image.id, size);
          co_return size;
        }
      }
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    if (failure) qWarning().noquote() << QStringLiteral("OGP work base logical size(imageId=%1): ").arg(image.id) + errorText(failure);
    const OgpLogicalSize fallback{image.height.value_or(600), image.width.value_or(800)};
    if (!guard) co_return fallback;
    self->work_base_logical_sizes_.insert(image.id, fallback);
    co_return fallback;
  }(this, std::move(image));
}

// An id that belongs to no photo of the project gives a default size, which is not remembered,
// instead of the 600 by 800 substitute.
QFuture<OgpLogicalSize> OgpProjectDetailController::ensureWorkBaseLogicalForId(qint64 imageId) {
  if (work_base_logical_sizes_.contains(imageId)) {
    return QtFuture::makeReadyFuture(work_base_logical_sizes_.value(imageId));
  }
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId) -> AsyncTask<OgpLogicalSize> {
    const std::optional<OgpImageModel> image = co_await self->resolveImage(imageId);
    throwIfClosed(self);
    if (!image) co_return OgpLogicalSize{};
    co_return co_await self->ensureWorkBaseLogical(*image);
  }(this, imageId);
}

// The version for callers that cannot wait: before the photo has been measured it gives the same
// substitute that ensureWorkBaseLogical falls back to.
OgpLogicalSize OgpProjectDetailController::logicalSizeFor(const OgpImageModel& image) const {
  if (work_base_logical_sizes_.contains(image.id)) return work_base_logical_sizes_.value(image.id);
  return OgpLogicalSize{image.height.value_or(600), image.width.value_or(800)};
}

QSizeF OgpProjectDetailController::previewContentSizeFor(const OgpImageModel& image) const {
  const OgpLogicalSize size = logicalSizeFor(image);
  return ogpPreviewContentSize(size.width, size.height);
}

// Relative brush sizes are measured against this side, so a brush keeps its proportion on upright
// and wide photos alike.
double OgpProjectDetailController::previewShortSidePxFor(const OgpImageModel& image) const {
  const QSizeF size = previewContentSizeFor(image);
  return std::min(size.width(), size.height());
}

QFuture<void> OgpProjectDetailController::purgeLegacyAiRetouchPreviews(QList<qint64> imageIds) const {
  return ogpPurgeLegacyAiRetouchPreviews(project_.path, std::move(imageIds));
}

AsyncTask<void> OgpProjectDetailController::warmPreviewBaseForSelected() {
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) co_return;
  // Asked before the size is ensured, because that call fills the cache and the answer would then
  // be yes every time.
  const bool known = work_base_logical_sizes_.contains(image->id);
  // A page that closes meanwhile deletes the controller.
  QPointer<OgpProjectDetailController> guard(this);
  co_await ensureWorkBaseLogical(*image);
  if (!guard) co_return;
  // Views may have been laid out with the substitute size. They are told once the real one has
  // been learned; later visits to the same photo stay quiet.
  if (!known) emit changed();
  const QString path = workBaseAbsPathFor(*image);
  if (!QFileInfo::exists(path)) co_return;
  std::exception_ptr failure;
  // The warm-up merely saves time later, so a failure is logged and not shown.
  try {
    co_await services_.groupPhoto->warmPreviewBase(path);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) qWarning().noquote() << QStringLiteral("OGP warm preview base: ") + errorText(failure);
}

// Reloads and lets the photo with the least defects become the current one.
AsyncTask<void> OgpProjectDetailController::handleImagesImported() {
  std::exception_ptr failure;
  try {
    co_await initData(true);
  } catch (...) {
    failure = std::current_exception();
  }
  // The mark has to go whether the load succeeded or not, or the page would seem to be refreshing
  // for good. The error is passed on after that.
  pending_import_refresh_.reset();
  if (failure) std::rethrow_exception(failure);
}

void OgpProjectDetailController::maybeWarmupImportModels() {
  if (import_models_warmed_) return;
  // Set before the call, so a warm-up that throws is not tried again at each load of an empty
  // project.
  import_models_warmed_ = true;
  // Its errors do not matter: the import loads the models itself.
  try {
    services_.groupPhoto->warmupImportModels();
  } catch (const std::exception&) {
  }
}

}  // namespace zv::ogp

#include "moc_ogp_project_detail_controller.cpp"
