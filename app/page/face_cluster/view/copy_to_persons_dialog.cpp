/*
 * Collects the persons that can receive the selected photos and hands them to a shared picker
 * dialog. With no target it shows an info bar and stops there. The picked ids go to the
 * controller's copy call, and a failure of that call comes back as an error bar.
 */
#include "page/face_cluster/view/copy_to_persons_dialog.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_clustered_controller.h"
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "page/component/feedback/view_util.h"
#include "utils/data_errors.h"
#include "page/face_cluster/view/fc_view_helpers.h"

#include <QPointer>

namespace zv::fc {

void showCopyToPersonsDialog(QWidget* context, FcClusteredController* controller) {
  const std::optional<qint64> current = controller->lastSelectedClusterId();
  QList<CopyTarget> targets;
  for (const ClusterModel& c : controller->clusters()) {
    // This compares an optional with a plain id: with 7 current, persons 5, 7 and 9 give 5 and 9,
    // and with no current person all of them are listed.
    if (c.id != current) targets << CopyTarget{c.id, personName(c)};
  }
  if (targets.isEmpty()) {
    InfoBarOptions bar;
    bar.title = QStringLiteral("提示");
    bar.content = QStringLiteral("没有其他人物可复制");
    bar.severity = InfoBarSeverity::information;
    bar.context = QPointer<QWidget>(context);
    ViewUtil::showInfoBar(bar);
    return;
  }
  // The callback outlives this call, so it holds guarded pointers.
  QPointer<QWidget> ctx(context);
  QPointer<FcClusteredController> c(controller);
  CopyTargetsTexts texts;
  texts.title = QStringLiteral("复制到人物");
  texts.intro = QStringLiteral("勾选一个人物或多个人物，当前选中的照片将复制到这些人物下。");
  texts.header = QStringLiteral("目标人物");
  showCopyTargetsDialog(context, texts, targets, [ctx, c](QList<qint64> ids) {
    if (!c) return;
    c->copyImagesToClusters(ids).onFailed(c.data(), [ctx](const std::exception& e) {
      InfoBarOptions bar;
      bar.title = QStringLiteral("错误");
      bar.content = formatUserError(e);
      bar.severity = InfoBarSeverity::error;
      bar.context = ctx;
      ViewUtil::showInfoBar(bar);
    });
  });
}

}  // namespace zv::fc
