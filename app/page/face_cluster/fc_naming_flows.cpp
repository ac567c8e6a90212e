/*
 * Connects the two naming dialogs to a project's controller. The intro dialog gets callbacks that
 * start a run directly or first turn a chosen folder into a photo list, while the assist-naming
 * dialog gets the controller and its services in one setup object. Page and controller are held in
 * guarded pointers by the intro callbacks, as these run later, when either may be gone.
 */
#include "page/face_cluster/fc_naming_flows.h"
#include "page/component/controls/file_pickers.h"

#include "controller/face_cluster/fc_project_detail_controller.h"
#include "page/component/face_cluster/assist_naming_dialog.h"
#include "page/component/face_cluster/auto_name_intro_dialog.h"
#include "page/component/feedback/view_util.h"
#include "utils/project_list_pane_drop.h"

#include <QPointer>
#include <QWidget>

namespace zv::fc {

QStringList referencePhotosIn(const QString& folder) {
  // The folder goes through the parser for dropped items, so its rules for finding images also
  // apply here. A failed parse and a folder without photos both come back as an empty list.
  const auto found = parseNamedImagePathsDrop({DroppedItem{folder, true}},
                                              {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")});
  return found ? found->imagePaths : QStringList();
}

void showAutoNameIntroFlow(QWidget* page, FcProjectDetailController* controller, std::function<QString()> pickFolder) {
  QPointer<QWidget> p(page);
  QPointer<FcProjectDetailController> c(controller);
  AutoNameIntroCallbacks callbacks;
  callbacks.onStart = [c](bool fastOcr) {
    if (c) c->startOcrAutoNaming(fastOcr);
  };
  // An empty function from the caller selects the platform chooser.
  callbacks.pickFolder = pickFolder ? pickFolder : [p] {
    return zv::pickFolder(p, PickerPurpose::referencePhotos, QStringLiteral("选择参考照片文件夹"));
  };
  callbacks.onStartWithReferenceFolder = [p, c](const QString& folder, bool fastOcr) {
    const QStringList photos = referencePhotosIn(folder);
    if (photos.isEmpty()) {
      InfoBarOptions bar;
      bar.title = QStringLiteral("提示");
      bar.content = QStringLiteral("所选文件夹中没有支持的图片");
      bar.severity = InfoBarSeverity::warning;
      bar.context = p;
      ViewUtil::showInfoBar(bar);
      return;
    }
    // The photos are passed with true as second argument; the page's file-name naming calls the
    // same method with false there.
    if (p && c) c->startReferenceBasedAutoNaming(photos, true, fastOcr);
  };
  showAutoNameIntroDialog(page, std::move(callbacks));
}

// The controller is dereferenced at once for the project id, so it must not be null.
void showAssistNamingFlow(QWidget* page, FcProjectDetailController* controller, FcDetailServices services) {
  AssistNamingDialogSetup setup;
  setup.projectId = controller->project().id;
  setup.services = std::move(services);
  setup.detail = controller;
  showAssistNamingDialog(page, std::move(setup));
}

}  // namespace zv::fc
