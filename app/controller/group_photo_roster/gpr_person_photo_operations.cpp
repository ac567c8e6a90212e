// Naming faces and the roster's person photos: made from a face, renamed,
// deleted one by one or cleared.
#include <QPromise>
#include <QTimer>
#include <algorithm>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

// Hands back a copy, which stays valid when a reload replaces the list during a later wait.
std::optional<GprGroupFace> faceWithId(const QList<GprGroupFace>& faces, qint64 id) {
  for (const GprGroupFace& f : faces) {
    if (f.id == id) return f;
  }
  return std::nullopt;
}

void announceProjectUpdated(qint64 projectId) {
  bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), projectId);
}

}  // namespace

// A wait that leaves the event loop running. The promise is shared with the timer's callback
// because it must outlive this function until the timer fires; negative times count as 0.
QFuture<void> GprProjectDetailController::settle(int ms) const {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(std::max(0, ms), this, [promise] { promise->finish(); });
  return promise->future();
}

// Counters first, then the reload that reads them, then the event, so listeners that reload on it
// find the new numbers stored.
AsyncTask<void> GprProjectDetailController::refreshCountsAndAnnounce() {
  co_await project_repository_.updateProjectStats(project_.id);
  co_await refreshAll();
  announceProjectUpdated(project_.id);
}

QFuture<void> GprProjectDetailController::renameGroupFaceDisplayLabel(qint64 faceId, QString text) {
  return renameGroupFaceTask(faceId, std::move(text));
}

// Four cases, by whether the face has a person photo and whether the trimmed text is empty.
// Unbound with a name creates a person, unbound without one clears the matched name, bound with a
// name renames the person, and bound without one only reloads.
AsyncTask<void> GprProjectDetailController::renameGroupFaceTask(qint64 faceId, QString text) {
  const std::optional<GprGroupFace> face = faceWithId(group_faces_, faceId);
  if (!face) co_return;
  const QString name = text.trimmed();
  if (!face->idImageId) {
    if (!name.isEmpty()) {
      co_await createIdImageFromUnmatchedGroupFace(faceId, name);
      co_return;
    }
    // Clears the person and the name but writes the old score back, since the update takes all
    // three values together.
    co_await store_repository_.updateGroupFaceMatch(faceId, std::nullopt, face->matchScore, std::nullopt);
    co_await refreshAll();
    announceProjectUpdated(project_.id);
    emit changed();
    co_return;
  }
  if (!name.isEmpty()) {
    // The name belongs to the person photo, so the rename also reaches other faces bound to the
    // same person.
    co_await renameIdImage(*face->idImageId, name);
    co_return;
  }
  // Emptying the name of a bound face stores nothing; the reload and the signal bring the stored
  // name back into view.
  co_await refreshAll();
  emit changed();
}

QFuture<void> GprProjectDetailController::createIdImageFromUnmatchedGroupFace(qint64 faceId, QString name) {
  return createIdImageTask(faceId, std::move(name));
}

AsyncTask<void> GprProjectDetailController::createIdImageTask(qint64 faceId, QString name) {
  const QString trimmed = name.trimmed();
  // An empty name is refused before the engines are asked, so it raises no notice.
  if (trimmed.isEmpty() || !ensureEngines()) co_return;
  const std::optional<GprGroupFace> face = faceWithId(group_faces_, faceId);
  // A face that already has a person is refused, so this path cannot replace an existing link.
  if (!face || face->idImageId || !group_image_) co_return;
  is_busy_ = true;
  emit changed();
  std::optional<QString> failure;
  try {
    // The person starts without a picture path and takes over the face's feature. Its new id is
    // needed for the link, so the insert must come first.
    const qint64 idImageId =
        co_await store_repository_.insertIdImage(project_.id, trimmed, QString(), std::nullopt, std::nullopt,
                                                 face->feature);
    // A link made by hand gets the full score of 1.0, and the trimmed name goes on the face as
    // well as on the person.
    co_await store_repository_.updateGroupFaceMatch(faceId, idImageId, 1.0, trimmed);
    co_await refreshCountsAndAnnounce();
    inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已创建人物并关联到该人脸"));
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("创建人物失败: "));
  }
  if (failure) inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
  is_busy_ = false;
  emit changed();
}

QFuture<void> GprProjectDetailController::renameIdImage(qint64 idImageId, std::optional<QString> name) {
  // No name and a name of blanks both become the empty text, which the task treats as a plain
  // reload.
  return renameIdImageTask(idImageId, name.value_or(QString()).trimmed());
}

AsyncTask<void> GprProjectDetailController::renameIdImageTask(qint64 idImageId, QString name) {
  if (!name.isEmpty()) {
    co_await store_repository_.updateIdImageDisplayName(name, idImageId);
    // Faces hold their own copy of the matched name, and assistNamingDisplayName prefers that
    // copy. Without this step they would go on showing the old name.
    co_await store_repository_.syncGroupFaceMatchedNamesForIdImage(idImageId, name, project_.id);
    co_await refreshAll();
    announceProjectUpdated(project_.id);
  } else {
    co_await refreshAll();
  }
  emit changed();
}

QFuture<void> GprProjectDetailController::deleteIdImageById(qint64 idImageId) {
  return deleteIdImageTask(idImageId);
}

AsyncTask<void> GprProjectDetailController::deleteIdImageTask(qint64 idImageId) {
  if (is_busy_) co_return;
  // An id missing from the loaded list ends the call quietly, before the busy flag is raised.
  if (std::none_of(id_images_.begin(), id_images_.end(), [idImageId](const GprIdImage& i) { return i.id == idImageId; })) {
    co_return;
  }
  is_busy_ = true;
  emit changed();
  std::optional<QString> failure;
  try {
    co_await store_repository_.deleteIdImage(idImageId, project_.id);
    co_await refreshCountsAndAnnounce();
    // Success is told only while the page is shown; a failure below is reported either way.
    if (shown()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已删除人物"));
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("删除人物失败: "));
  }
  if (failure) inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
  is_busy_ = false;
  emit changed();
}

QFuture<void> GprProjectDetailController::clearRosterIdImages(bool onlyUnmatched) {
  return clearIdImagesTask(onlyUnmatched);
}

AsyncTask<void> GprProjectDetailController::clearIdImagesTask(bool onlyUnmatched) {
  if (is_busy_) co_return;
  QList<qint64> ids;
  if (onlyUnmatched) {
    // With no faces on the photo every person would count as unmatched, and clearing the unmatched
    // would delete them all.
    if (group_faces_.isEmpty()) co_return;
    for (const GprIdImage& i : id_images_) {
      if (!idImageHasGroupFaceMatch(i.id)) ids.push_back(i.id);
    }
  } else {
    for (const GprIdImage& i : id_images_) ids.push_back(i.id);
  }
  // The ids were collected up front, so the run works on a fixed list even if id_images_ is
  // reloaded during a wait.
  if (ids.isEmpty() || !shown()) co_return;
  is_busy_ = true;
  // Reset before the dialog opens, so a stop left from an earlier run has no effect while a cancel
  // pressed during the pause below still counts.
  clear_stop_requested_ = false;
  emit changed();
  if (services_.openProgressDialog) services_.openProgressDialog();
  co_await settle(services_.dialogSettleMs);
  std::optional<QString> failure;
  try {
    emitProgress(QStringLiteral("准备删除…"), true, 0);
    const qsizetype n = ids.size();
    qsizetype deleted = 0;
    // The counter rises only after a deletion has succeeded, and the stop is looked at between
    // deletions. With 10 ids and a stop during the third, the event says 3/10 at 0.3, then the
    // loop ends with deleted at 3.
    for (; deleted < n; ++deleted) {
      if (clear_stop_requested_) break;
      co_await store_repository_.deleteIdImage(ids[deleted], project_.id);
      emitProgress(QStringLiteral("正在删除 %1/%2").arg(deleted + 1).arg(n), true, double(deleted + 1) / double(n));
    }
    // Stopped before the first deletion: the store is unchanged, so no reload is needed.
    if (deleted < n && deleted == 0) {
      emitProgress(QStringLiteral("已取消"), false, 1.0);
    } else if (deleted < n) {
      // Some persons are gone, so the lists and counters must be refreshed before the dialog
      // closes. The event keeps running true until that is done.
      emitProgress(QStringLiteral("正在刷新…"), true, 1.0);
      co_await refreshCountsAndAnnounce();
      emitProgress(QStringLiteral("已停止删除"), false, 1.0);
      if (shown()) {
        inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("已停止删除，部分人物已删除"));
      }
    } else {
      emitProgress(QStringLiteral("正在刷新…"), true, 1.0);
      co_await refreshCountsAndAnnounce();
      emitProgress(QStringLiteral("完成"), false, 1.0);
      if (shown()) {
        inform(GprNotice::Severity::Success, QStringLiteral("完成"),
               onlyUnmatched ? QStringLiteral("已清空未匹配人物") : QStringLiteral("已清空全部人物"));
      }
    }
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("清空人物失败: "));
  }
  // The refresh has to be awaited, and C++ allows no co_await inside a catch handler, so the
  // handler only keeps the text. Deletions made before the failure still have to show in the
  // lists.
  if (failure) {
    emitProgress(QStringLiteral("正在刷新…"), true, 1.0);
    try {
      co_await refreshCountsAndAnnounce();
    } catch (...) {
      // The failure shown is the deletion's; the lists stay as last loaded.
    }
    emitProgress(QStringLiteral("失败"), false, 1.0);
    inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
  }
  // The dialog's cancel stopped this run only.
  cancel_requested_ = false;
  is_busy_ = false;
  emit changed();
}

}  // namespace zv
