/*
 * Connects the face-clustering screens to the program around them. The defaults assembled here
 * fill a bundle of callbacks for file choosers and detail services, and the pane factory hands a
 * copy of that bundle to the pane it makes. From the same bundle come the project list's services,
 * whose cover callback turns faces into the shape the avatar resolver takes. Controller notices
 * leave through one function that shows them as info bars.
 */
#include "page/face_cluster/fc_screen_services.h"
#include "page/component/controls/file_pickers.h"

#include "controller/face_cluster/fc_default_services.h"
#include "controller/face_cluster/fc_engine_adapter.h"
#include "page/app/app_shell.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "service/preview_cache/project_cover_avatars.h"


namespace zv::fc {

namespace {

constexpr int kFaceClusterPaneIndex = 1;

CoverFace coverFaceOf(const FaceModel& face) {
  CoverFace out;
  out.id = face.id;
  // A face without its image still yields a cover face; its path simply stays at the default.
  if (face.image) out.imagePath = face.image->path;
  out.box = QRectF(face.x, face.y, face.width, face.height);
  // A landmark needs both coordinates; with x set and y missing it becomes nullopt. Its place in
  // the list is kept, so the order of eyes, nose and mouth corners stays fixed.
  auto point = [](std::optional<double> x, std::optional<double> y) -> std::optional<QPointF> {
    if (!x || !y) return std::nullopt;
    return QPointF(*x, *y);
  };
  out.landmarks = {point(face.leftEyeX, face.leftEyeY), point(face.rightEyeX, face.rightEyeY),
                   point(face.noseX, face.noseY), point(face.leftMouthX, face.leftMouthY),
                   point(face.rightMouthX, face.rightMouthY)};
  return out;
}

InfoBarSeverity severityOf(FcNotice::Severity s) {
  switch (s) {
    case FcNotice::Severity::Success:
      return InfoBarSeverity::success;
    case FcNotice::Severity::Warning:
      return InfoBarSeverity::warning;
    case FcNotice::Severity::Error:
      return InfoBarSeverity::error;
    // Info leaves the switch and shares the final return, which also serves a value outside the
    // named cases.
    case FcNotice::Severity::Info:
      break;
  }
  return InfoBarSeverity::information;
}

}  // namespace

void showFcNotice(QWidget* context, const FcNotice& notice) {
  InfoBarOptions bar;
  bar.title = notice.title;
  bar.content = notice.content;
  bar.severity = severityOf(notice.severity);
  bar.details = notice.details;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

FcProjectListServices FcScreenServices::listServices() const {
  FcProjectListServices s;
  s.database = database;
  s.resolveCoverAvatars = [](const QList<FaceModel>& faces, const QString& projectPath) {
    QList<CoverFace> cover;
    for (const FaceModel& face : faces) cover << coverFaceOf(face);
    return resolveProjectCoverAvatars(cover, projectPath);
  };
  s.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  s.releaseLoading = [] { ViewUtilLoading::release(); };
  return s;
}

FcScreenServices defaultFcScreenServices() {
  FcScreenServices s;
  s.detailServices = [] {
    // The engine client is stateless; one serves every project page.
    static FcEngineAdapter engine;
    // The adapter is built on the first call and lives until the program ends, so the pointer
    // given out outlasts the pages that use it.
    return defaultFcDetailServices(&engine);
  };
  s.pickImageFiles = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos, photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}), QStringLiteral("选择照片"));
  };
  s.pickFolder = [](QWidget* parent) { return zv::pickFolder(parent, PickerPurpose::photos, QStringLiteral("选择照片文件夹")); };
  s.pickExportFolder = [](QWidget* parent) {
    return zv::pickFolder(parent, PickerPurpose::exportFolder, QStringLiteral("选择导出位置"));
  };
  s.pickReferenceFolder = [](QWidget* parent) {
    return zv::pickFolder(parent, PickerPurpose::referencePhotos, QStringLiteral("选择参考照片文件夹"));
  };
  return s;
}

void registerFaceClusterPane(FcScreenServices services) {
  // The lambda holds its own copy of the services, so the caller's object may go right after
  // registration.
  setPaneFactory(kFaceClusterPaneIndex, [services]() -> QWidget* { return new FaceClusterPane(services); });
}

}  // namespace zv::fc
