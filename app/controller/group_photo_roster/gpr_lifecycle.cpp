// The controller's first load, its removal, the naming names of faces and
// the small steps the imports share.
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/native/image_operations.h"
#include "utils/event_bus.h"

namespace zv {

// The timer has this controller as its context, so the load is dropped if the controller is gone
// before the delay runs out. A negative delay counts as 0, which still waits for the event loop
// instead of loading inside this call.
void GprProjectDetailController::onInit() {
  QTimer::singleShot(std::max(0, services_.initialLoadDelayMs), this, [this] { initData(); });
}

void GprProjectDetailController::onClose() {
  if (is_busy_) cancelPipeline();
}

// Passing true lets the first load repair a missing photo size; refreshAll passes false, so later
// reloads do not measure the picture.
QFuture<void> GprProjectDetailController::initData() { return loadAllTask(true); }

AsyncTask<void> GprProjectDetailController::loadAllTask(bool fillMissingSize) {
  // A page that closes deletes its controller, also while this loads: every
  // wait is followed by a look whether it is still there.
  const QPointer<GprProjectDetailController> self(this);
  // The id and both repositories are copied into the coroutine, so the waits below do not reach
  // through a controller that may have been deleted meanwhile.
  const qint64 id = project_.id;
  GprProjectRepository projects = project_repository_;
  GprStoreRepository store = store_repository_;
  const std::optional<GprProject> project = co_await projects.getProject(id);
  if (!self) co_return;
  // A project that is no longer found leaves the last known one in place.
  if (project) project_ = *project;
  std::optional<GprGroupImage> image = co_await store.getGroupImage(id);
  if (!self) co_return;
  if (fillMissingSize && image && (!image->width || !image->height)) {
    // A photo stored without its size gets it now; the page works without.
    try {
      // This is the last use of the controller inside the try; what follows works on local copies,
      // so one look after the block is enough. When a step throws, the image keeps the value read
      // earlier.
      const bridge::ImageDimensions d = co_await imageDimensionsOf(image->storedPath);
      co_await store.updateGroupImageDimensions(id, int(d.width), int(d.height));
      image = co_await store.getGroupImage(id);
    } catch (...) {
    }
    if (!self) co_return;
  }
  group_image_ = std::move(image);
  // Each list is read into a local and moved into its member only after the look at self, so
  // nothing is written to a deleted controller.
  QList<GprGroupFace> faces = co_await store.listGroupFaces(id);
  if (!self) co_return;
  group_faces_ = std::move(faces);
  QList<GprRecycledGroupFace> recycled = co_await store.listRecycledGroupFaces(id);
  if (!self) co_return;
  recycled_faces_ = std::move(recycled);
  QList<GprIdImage> ids = co_await store.listIdImages(id);
  if (!self) co_return;
  id_images_ = std::move(ids);
  // The flag starts out true and is lowered only after the last list is in; this method does not
  // raise it again, so a reload keeps the page's content visible.
  is_loading_ = false;
  emit changed();
}

QString GprProjectDetailController::assistNamingDisplayName(const GprGroupFace& face) const {
  const QString matched = face.matchedName.value_or(QString()).trimmed();
  if (!matched.isEmpty()) return matched;
  if (!face.idImageId) return {};
  // A bound id without a matching entry in the loaded list yields an empty name, so that face
  // counts as unnamed.
  for (const GprIdImage& i : id_images_) {
    if (i.id == *face.idImageId) return i.displayName;
  }
  return {};
}

int GprProjectDetailController::groupUnnamedFaceCount() const {
  return int(std::count_if(group_faces_.begin(), group_faces_.end(), [this](const GprGroupFace& f) {
    return assistNamingDisplayName(f).trimmed().isEmpty();
  }));
}

QFuture<bridge::ImageDimensions> GprProjectDetailController::imageDimensionsOf(const QString& path) const {
  if (services_.imageDimensions) return services_.imageDimensions(path);
  return getImageDimensions(path);
}

void GprProjectDetailController::trackEvent(const QString& event, const TrackOptions& options) {
  if (!services_.track) return;
  try {
    services_.track(event, QStringLiteral("group_photo_roster"), options);
  } catch (...) {
    // Usage events never stop a run.
  }
}

AsyncTask<void> GprProjectDetailController::finishWith(QString text) {
  // The counters are written before the reload so that the project read back carries them. The
  // final event has running false, which closes the dialog, so it comes last, when the lists are
  // already fresh.
  co_await project_repository_.updateProjectStats(project_.id);
  co_await refreshAll();
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
  emitProgress(text, false, 1.0);
}

}  // namespace zv
