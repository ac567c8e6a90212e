/*
 * Three coroutines each turn a project's seated faces into a file: check that there is something
 * to export, ask for a path, build the bytes, write them on a worker thread and announce the
 * result. The name sheet and the seat chart read their faces from the database, while the assist
 * workbook uses what the detail controller has loaded. A co_await can outlast the page, so each
 * one is followed by the stillHere() check before a member is touched. Errors are kept in an
 * exception_ptr and reported after the try block, which in the two long runs is after endLongRun()
 * has closed the overlay.
 */
#include "controller/group_photo_roster/gpr_roster_export_controller.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "data/group_photo_roster/gpr_store_repository.h"
#include "service/errors/error_format.h"
#include "service/native/image_operations.h"
#include "utils/data_errors.h"
#include "utils/exception_text.h"
#include "utils/gpr_assist_naming_excel_export.h"
#include "utils/gpr_grid_util.h"
#include "utils/gpr_landmark_blob.h"
#include "utils/gpr_roster_excel_export.h"
#include "utils/gpr_roster_export_image.h"

namespace zv {

namespace {

constexpr quint32 kGprAssistAvatarSide = 512;

// Thrown when the page went away (and took the controllers with it) while
// an export waited; the run then only releases what it holds.
struct GprExportAbandoned {};

// One turn of the event loop, so the overlay can draw.
QFuture<void> gprExportNextLoopTurn() {
  // The timer's lambda shares ownership of the promise and so keeps it alive after this function
  // returns; a QPromise destroyed before finish() would cancel its future instead.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(0, [promise] { promise->finish(); });
  return promise->future();
}

// Writes the file off the event loop, replacing one of that name.
QFuture<void> gprWriteExportFile(const QString& path, const QByteArray& bytes) {
  // Path and bytes are captured by value, so the worker does not depend on the caller's variables.
  // QSaveFile writes to a temporary file and puts it in place in commit(), so if open, write or
  // commit fails, an existing file of that name keeps its old content. A short write counts as a
  // failure too.
  return QtConcurrent::run([path, bytes] {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      throw FileSystemError(QStringLiteral("无法写入文件: ") + path);
    }
  });
}

std::vector<GprRosterOutputFace> gprRosterOutputFaces(const QList<GprGroupFace>& faces) {
  std::vector<GprRosterOutputFace> out;
  for (const GprGroupFace& f : faces) {
    // A face is seated when gridRow holds a value; the others are dropped, so an empty result
    // means there is nothing to export.
    if (f.gridRow) out.push_back({f.id, f.x, f.width, f.gridRow, f.matchedName});
  }
  return out;
}

FaceAvatarBatchItem gprAssistAvatarRequest(const QString& photo, const GprGroupFace& face) {
  FaceAvatarBatchItem item;
  item.imagePath = photo;
  item.left = face.x;
  item.top = face.y;
  item.width = face.width;
  item.height = face.height;
  // A missing blob is decoded as an empty byte array. When decoding yields nothing, the landmark
  // entries stay as the item was constructed.
  if (const std::optional<FaceLandmark> l = gprDecodeLandmarkBlob(face.landmarkBlob.value_or(QByteArray()))) {
    const FaceLandmark::Point points[] = {l->leftEye, l->rightEye, l->nose, l->leftMouth, l->rightMouth};
    for (int i = 0; i < 5; ++i) {
      // Points are flattened into x, y pairs in the order of the array above: the nose, i = 2,
      // lands in entries 4 and 5.
      item.landmarks[std::size_t(2 * i)] = points[i].x;
      item.landmarks[std::size_t(2 * i + 1)] = points[i].y;
    }
  }
  item.avatarSize = kGprAssistAvatarSide;
  return item;
}

}  // namespace

GprRosterExportController::GprRosterExportController(GprProjectDetailController* detail, GprRosterExportHooks hooks,
                                                     QObject* parent)
    : QObject(parent), detail_(detail), hooks_(std::move(hooks)) {}

QString GprRosterExportController::rosterFileName(const QString& projectName, qint64 nowMs, const QString& extension) {
  // For a project "三班.合影" at 1700000000123 with extension png this gives
  // "合影名单_三班_合影_1700000000123.png"; the cleaning step has replaced the dot.
  return QStringLiteral("合影名单_%1_%2.%3").arg(gprCleanExportProjectName(projectName)).arg(nowMs).arg(extension);
}

qint64 GprRosterExportController::now() const {
  return hooks_.nowMs ? hooks_.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QFuture<QString> GprRosterExportController::askSavePath(const QString& suggested, const QString& label,
                                                        const QString& extension) const {
  // With no dialog hook the answer is an empty path, which the tasks treat like a cancelled
  // dialog.
  if (!hooks_.pickSavePath) return QtFuture::makeReadyFuture(QString());
  return hooks_.pickSavePath(suggested, label, extension);
}

void GprRosterExportController::inform(GprNotice::Severity severity, const QString& title,
                                       const QString& content) const {
  // The signal belongs to the detail controller, so detail_ must still exist; after a wait, the
  // tasks run the stillHere() check before they get here.
  emit detail_->notice(GprNotice{severity, title, content});
}

void GprRosterExportController::reportFailure(const char* operation, const std::exception_ptr& error) const {
  // The log line is written even when the screen is hidden; only the notice depends on shown().
  qWarning().noquote() << QString::fromLatin1(operation) + QStringLiteral(": ") + exceptionText(error);
  if (shown()) inform(GprNotice::Severity::Error, QStringLiteral("导出失败"), formatUserError(error));
}

std::function<void()> GprRosterExportController::stillHere() {
  // The closure holds guarded pointers instead of `this`, so it can still be called after either
  // controller has been destroyed. It keeps neither of them alive; it only detects that one is
  // gone.
  return [self = QPointer<GprRosterExportController>(this), detail = QPointer<GprProjectDetailController>(detail_)] {
    if (!self || !detail) throw GprExportAbandoned{};
  };
}

std::function<void(double, const QString&)> GprRosterExportController::beginLongRun() {
  std::function<void(double, const QString&)> setter;
  if (hooks_.openLoadingBar) setter = hooks_.openLoadingBar();
  // From here on the caller must end in endLongRun() or, if the controllers are gone, in its own
  // copy of the release hook.
  long_run_open_ = true;
  detail_->setBusy(true);
  // Callers invoke the setter unchecked, so a missing hook, or one that returned an empty
  // function, is replaced by a setter that does nothing.
  return setter ? setter : [](double, const QString&) {};
}

void GprRosterExportController::endLongRun() {
  // A run that failed before beginLongRun(), for example on a database read, also ends here and
  // must not release an overlay it never opened. The flag is cleared before the hook runs, so a
  // nested call returns at once.
  if (!long_run_open_) return;
  long_run_open_ = false;
  if (hooks_.releaseLoading) hooks_.releaseLoading();
  detail_->setBusy(false);
}

// --- name sheet -------------------------------------------------------------

QFuture<std::optional<QString>> GprRosterExportController::exportRosterImage() { return rosterImageTask(); }

AsyncTask<std::optional<QString>> GprRosterExportController::rosterImageTask() {
  const std::function<void()> here = stillHere();
  // Copied into the coroutine because hooks_ disappears with the controller, yet an abandoned run
  // must still close its overlay.
  const std::function<void()> release = hooks_.releaseLoading;
  if (!detail_->canExportRoster()) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的名单数据"));
    co_return std::nullopt;
  }
  const qint64 projectId = detail_->project().id;
  const QString projectName = detail_->project().name;
  std::exception_ptr failure;
  std::optional<QString> saved;
  bool opened = false;
  bool abandoned = false;
  try {
    QFuture<QString> asked = askSavePath(rosterFileName(projectName, now(), QStringLiteral("png")),
                                         QStringLiteral("PNG"), QStringLiteral("png"));
    const QString path = co_await asked;
    here();
    // The early returns inside this try skip endLongRun(), so they have to stay above
    // beginLongRun().
    if (path.isEmpty()) co_return std::nullopt;
    GprStoreRepository store = hooks_.database ? GprStoreRepository(*hooks_.database) : GprStoreRepository();
    const std::optional<GprGroupImage> photo = co_await store.getGroupImage(projectId);
    here();
    if (!photo) co_return std::nullopt;
    double width = double(photo->width.value_or(0));
    double height = double(photo->height.value_or(0));
    // If either side is missing or below 1, both are taken from the engine, so the ratio never
    // mixes two sources: a stored 4000 without a height and an engine size of 2000 x 1000 gives
    // 2000 x 1000.
    if (width < 1 || height < 1) {
      QFuture<bridge::ImageDimensions> dims =
          hooks_.imageDimensions ? hooks_.imageDimensions(photo->storedPath) : getImageDimensions(photo->storedPath);
      const bridge::ImageDimensions d = co_await dims;
      here();
      width = d.width;
      height = d.height;
    }
    // The faces are read after the dialog has closed, so the earlier canExportRoster() answer may
    // no longer hold; hence the second check for an empty list.
    const std::vector<GprRosterOutputFace> faces = gprRosterOutputFaces(co_await store.listGroupFaces(projectId));
    here();
    if (faces.empty()) co_return std::nullopt;

    const auto progress = beginLongRun();
    // Set only once the overlay is open, so a page closed during the dialog or the database reads
    // does not release something this run never opened.
    opened = true;
    progress(0, QStringLiteral("正在导出合影名单为图片…"));
    QFuture<QByteArray> built = gprBuildRosterNameSheetPng(height, width, progress, faces, projectName, this);
    const QByteArray png = co_await built;
    here();
    co_await gprWriteExportFile(path, png);
    here();
    if (shown()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已保存: ") + path);
    saved = path;
  } catch (const GprExportAbandoned&) {
    abandoned = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (abandoned) {
    // `this` may already be destroyed here, so endLongRun() and the members are off limits; only
    // the coroutine's local copies are used.
    if (opened && release) release();
    co_return std::nullopt;
  }
  endLongRun();
  if (failure) reportFailure("exportRosterImage", failure);
  co_return saved;
}

// --- seat chart -------------------------------------------------------------

QFuture<std::optional<QString>> GprRosterExportController::exportRosterExcel() { return rosterExcelTask(); }

AsyncTask<std::optional<QString>> GprRosterExportController::rosterExcelTask() {
  const std::function<void()> here = stillHere();
  if (!detail_->canExportRoster()) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的名单数据"));
    co_return std::nullopt;
  }
  const qint64 projectId = detail_->project().id;
  std::exception_ptr failure;
  std::optional<QString> saved;
  try {
    GprStoreRepository store = hooks_.database ? GprStoreRepository(*hooks_.database) : GprStoreRepository();
    // Unlike the name sheet, the faces are loaded before the dialog, so an empty roster never asks
    // for a path.
    const std::vector<GprRosterOutputFace> faces = gprRosterOutputFaces(co_await store.listGroupFaces(projectId));
    here();
    if (faces.empty()) co_return std::nullopt;
    QFuture<QString> asked = askSavePath(rosterFileName(detail_->project().name, now(), QStringLiteral("xlsx")),
                                         QStringLiteral("Excel"), QStringLiteral("xlsx"));
    const QString path = co_await asked;
    here();
    if (path.isEmpty()) co_return std::nullopt;
    // The writer goes through a temporary file: off the event loop.
    QFuture<QByteArray> built = QtConcurrent::run(buildGprRosterSeatChartXlsx, faces);
    const QByteArray bytes = co_await built;
    here();
    co_await gprWriteExportFile(path, bytes);
    here();
    if (shown()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已保存: ") + path);
    saved = path;
  } catch (const GprExportAbandoned&) {
    // This export holds neither overlay nor busy flag, so an abandoned run can return directly.
    co_return std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportFailure("exportRosterExcel", failure);
  co_return saved;
}

// --- assist-naming workbook --------------------------------------------------

QString GprRosterExportController::assistNamingDisplayName(const GprGroupFace& face) const {
  // A name made only of blanks counts as missing and falls through to the bound photo. That
  // photo's display name is returned untrimmed, which is why callers trim again before testing for
  // empty. An id that matches no loaded photo gives an empty name.
  const QString matched = face.matchedName.value_or(QString()).trimmed();
  if (!matched.isEmpty()) return matched;
  if (face.idImageId) {
    for (const GprIdImage& image : detail_->idImages()) {
      if (image.id == *face.idImageId) return image.displayName;
    }
  }
  return {};
}

QList<GprGroupFace> GprRosterExportController::placedInSeatOrder() const {
  std::vector<GprGridFace> grid;
  for (const GprGroupFace& f : detail_->groupFaces()) grid.push_back(f.gridFace());
  QList<GprGroupFace> out;
  // The sort works on the reduced grid form, so each sorted entry is matched back to its full face
  // by id. The search is linear per entry, so the cost grows with the square of the face count.
  for (const GprGridFace& g : gprSortedPlacedFacesByRowSlot(grid)) {
    for (const GprGroupFace& f : detail_->groupFaces()) {
      if (f.id == g.id) {
        out.push_back(f);
        break;
      }
    }
  }
  return out;
}

int GprRosterExportController::assistNamingPlacedFaceCount() const { return int(placedInSeatOrder().size()); }

int GprRosterExportController::assistNamingUnnamedPlacedFaceCount() const {
  const QList<GprGroupFace> placed = placedInSeatOrder();
  // This is the same test as the onlyUnnamed filter in assistNamingTask(), so the count equals the
  // rows such an export would hold; the two must change together.
  return int(std::count_if(placed.begin(), placed.end(), [this](const GprGroupFace& f) {
    return assistNamingDisplayName(f).trimmed().isEmpty();
  }));
}

QFuture<std::optional<QString>> GprRosterExportController::exportAssistNamingExcel(bool onlyUnnamed) {
  return assistNamingTask(onlyUnnamed);
}

AsyncTask<std::optional<QString>> GprRosterExportController::assistNamingTask(bool onlyUnnamed) {
  const std::function<void()> here = stillHere();
  const std::function<void()> release = hooks_.releaseLoading;
  if (!detail_->canExportRoster()) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的座次数据"));
    co_return std::nullopt;
  }
  // Photo and faces are copied before the dialog opens, so boxes and rows stay as they were at the
  // start even if the detail controller reloads meanwhile. Names bound through a person photo are
  // looked up again when the rows are built.
  const std::optional<GprGroupImage> photo = detail_->groupImage();
  QList<GprGroupFace> faces = placedInSeatOrder();
  if (!photo || faces.isEmpty()) co_return std::nullopt;
  if (onlyUnnamed) {
    faces.removeIf([this](const GprGroupFace& f) { return !assistNamingDisplayName(f).trimmed().isEmpty(); });
    if (faces.isEmpty()) {
      if (shown()) inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("当前没有姓名为空的座次"));
      co_return std::nullopt;
    }
  }
  QFuture<QString> asked = askSavePath(gprAssistNamingFileName(detail_->project().name, now()),
                                       QStringLiteral("Excel"), QStringLiteral("xlsx"));
  const QString path = co_await asked;
  // No overlay is open yet, so abandonment needs its own exit here; the handler at the end calls
  // release without checking whether one was opened.
  try {
    here();
  } catch (const GprExportAbandoned&) {
    co_return std::nullopt;
  }
  if (path.isEmpty()) co_return std::nullopt;

  std::exception_ptr failure;
  std::optional<QString> saved;
  bool abandoned = false;
  const auto progress = beginLongRun();
  try {
    co_await gprExportNextLoopTurn();
    here();
    progress(0, QStringLiteral("准备导出 Excel"));
    QList<FaceAvatarBatchItem> requests;
    for (const GprGroupFace& f : faces) requests.push_back(gprAssistAvatarRequest(photo->storedPath, f));
    co_await gprExportNextLoopTurn();
    here();
    FaceAvatarProgress onAvatar = [progress](int done, int total) {
      // Cropping fills the first half of the bar: 1 of 4 gives 12.5 and 4 of 4 gives 50. A total
      // of 0 reports 0 instead of dividing by it.
      progress(total > 0 ? done * 50.0 / total : 0, QStringLiteral("正在批量裁剪头像 %1/%2…").arg(done).arg(total));
    };
    QFuture<QList<QByteArray>> batch = hooks_.extractFaceAvatarsBatch
                                           ? hooks_.extractFaceAvatarsBatch(requests, true, onAvatar)
                                           : extractFaceAvatarsBatch(requests, true, onAvatar);
    const QList<QByteArray> avatars = co_await batch;
    here();
    // Rows pair avatars[i] with faces[i], so a short list could put pictures beside the wrong
    // people; the count is checked before a row is built.
    if (avatars.size() != requests.size()) {
      throw StateError(QStringLiteral("头像批量数量异常: 期望 %1 实际 %2").arg(requests.size()).arg(avatars.size()));
    }
    progress(52, QStringLiteral("正在生成 Excel（后台）…"));
    co_await gprExportNextLoopTurn();
    here();
    // Seats are numbered among the exported faces only. If row 1 holds four faces and just the
    // last two are unnamed, an onlyUnnamed export labels those 1-1 and 1-2, not 1-3 and 1-4.
    std::vector<GprGridFace> exported;
    for (const GprGroupFace& f : faces) exported.push_back(f.gridFace());
    GprAssistNamingExcelPayload payload;
    payload.projectId = QString::number(detail_->project().id);
    for (int i = 0; i < faces.size(); ++i) {
      const GprGroupFace& f = faces[i];
      const int seat = gprSlotOrdinalLeftToRight(exported, f.id).value_or(0);
      // Dereferencing gridRow relies on faces coming from placedInSeatOrder(). A face the ordinal
      // lookup does not find gets seat 0.
      payload.rows.push_back({QStringLiteral("%1-%2").arg(*f.gridRow).arg(seat), assistNamingDisplayName(f), avatars[i]});
    }
    QFuture<QByteArray> built = QtConcurrent::run(buildGprAssistNamingExcelBytes, payload);
    const QByteArray bytes = co_await built;
    here();
    progress(96, QStringLiteral("正在写入文件…"));
    co_await gprExportNextLoopTurn();
    here();
    co_await gprWriteExportFile(path, bytes);
    here();
    progress(100, QStringLiteral("完成"));
    // One more turn before endLongRun() closes the overlay, so the full bar has a chance to be
    // drawn.
    co_await gprExportNextLoopTurn();
    here();
    if (shown()) inform(GprNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已保存: ") + path);
    saved = path;
  } catch (const GprExportAbandoned&) {
    abandoned = true;
  } catch (...) {
    failure = std::current_exception();
  }
  // No `opened` flag is needed here, unlike in the name sheet: the overlay was opened before this
  // try began.
  if (abandoned) {
    if (release) release();
    co_return std::nullopt;
  }
  endLongRun();
  if (failure) reportFailure("exportAssistNamingExcel", failure);
  co_return saved;
}

}  // namespace zv

#include "moc_gpr_roster_export_controller.cpp"
