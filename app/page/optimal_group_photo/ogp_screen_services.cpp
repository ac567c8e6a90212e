/*
 * Joins the group-photo screens to the program's pickers, info bars, loading overlay and model
 * packs. The default bundle of callbacks leaves its database null, which stands for the
 * process-wide one. Registration hands a bundle to the pane factory, and the pane's project list
 * takes its narrower set of services from that same bundle.
 */
#include "page/optimal_group_photo/ogp_screen_services.h"

#include "page/app/app_shell.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "service/model/model_init_manager.h"
#include "utils/import_path_filter.h"

#include <QPointer>

namespace zv::ogp {

namespace {

constexpr int kOgpPaneIndex = 3;

InfoBarSeverity ogpSeverity(OgpNotice::Severity s) {
  switch (s) {
    case OgpNotice::Severity::warning:
      return InfoBarSeverity::warning;
    case OgpNotice::Severity::error:
      return InfoBarSeverity::error;
    case OgpNotice::Severity::success:
      return InfoBarSeverity::success;
    case OgpNotice::Severity::info:
      // Leaves the switch for the return below, which also catches a value outside the enum.
      break;
  }
  return InfoBarSeverity::information;
}

}  // namespace

void showOgpNotice(QWidget* context, const OgpNotice& notice) {
  InfoBarOptions bar;
  bar.title = notice.title;
  bar.content = notice.text;
  bar.severity = ogpSeverity(notice.severity);
  bar.context = QPointer<QWidget>(context);
  // Rounds up to whole seconds: 2500 ms gives 3, and 500 ms gives 1 where plain division would
  // give 0. Zero meets neither test and keeps the default of InfoBarOptions.
  if (notice.durationMs > 0) bar.seconds = (notice.durationMs + 999) / 1000;
  if (notice.durationMs < 0) bar.seconds = -1;
  bar.details = notice.details;
  ViewUtil::showInfoBar(bar);
}

OgpProjectListServices OgpScreenServices::listServices() const {
  OgpProjectListServices s;
  s.database = database;
  // The avatar cache is the one the face-clustering covers use.
  s.resolveCoverAvatars = fc::FcScreenServices{}.listServices().resolveCoverAvatars;
  s.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  s.releaseLoading = [] { ViewUtilLoading::release(); };
  return s;
}

OgpScreenServices defaultOgpScreenServices() {
  OgpScreenServices s;
  s.pickImageFiles = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos, photoPickerFilter(kDropExtOgp()), QStringLiteral("选择照片"));
  };
  s.pickFolder = [](QWidget* parent) { return zv::pickFolder(parent, PickerPurpose::photos, QStringLiteral("选择照片文件夹")); };
  s.ensureLivePortraitPack = [] { return ModelInitManager::instance().ensurePack(QStringLiteral("live_portrait")); };
  // The pack name must match the one ensured above, or the reference taken there is never given
  // back.
  s.releaseLivePortraitPack = [] { ModelInitManager::instance().releasePack(QStringLiteral("live_portrait")); };
  return s;
}

void registerOgpProjectPane(OgpScreenServices services) {
  // Captured by value because the factory runs after this call has returned; the copy still only
  // borrows the database pointer.
  setPaneFactory(kOgpPaneIndex, [services]() -> QWidget* { return new OgpProjectPane(services); });
}

}  // namespace zv::ogp
