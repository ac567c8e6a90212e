/*
 * Builds a name form inside a dialog route and turns its accept click into a create call on the
 * controller. Cancel only pops the route, while accept reads the name, pops and then creates.
 * Guarded pointers let the dialog outlive both the controller and the widget that opened it, and a
 * failed creation is reported in an error bar.
 */
#include "page/face_cluster/view/create_person_dialog.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_clustered_controller.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/face_cluster/fc_name_form.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zv::fc {

void showCreatePersonDialog(QWidget* context, FcClusteredController* controller) {
  QPointer<FcClusteredController> guarded(controller);
  QPointer<QWidget> where(context);
  showMyDialog(context, [guarded, where](DialogRoute* route) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("fcCreatePersonBody"));
    const FcNameForm form = buildFcNameForm(body, QStringLiteral("人物姓名"), QStringLiteral("输入人物姓名（可选）"),
                                            QStringLiteral("创建"));
    form.field->setObjectName(QStringLiteral("fcPersonName"));
    form.accept->setObjectName(QStringLiteral("fcCreatePersonButton"));
    if (guarded) form.field->setText(guarded->getNextDefaultClusterName());
    QObject::connect(form.cancel, &QPushButton::clicked, route, [route] { route->pop(); });
    QLineEdit* field = form.field;
    // With the route as context object, the connection ends when the route is destroyed.
    QObject::connect(form.accept, &QPushButton::clicked, route, [route, field, guarded, where] {
      // Copied out before the pop, so nothing afterwards needs the field.
      const QString name = field->text().trimmed();
      route->pop();
      if (!guarded) return;
      // "  Anna " is passed as "Anna", while a text of blanks trims to nothing and is passed as
      // nullopt.
      guarded->createCluster(name.isEmpty() ? std::nullopt : std::optional<QString>(name))
          .onFailed(guarded.data(), [where](const std::exception& e) {
            InfoBarOptions bar;
            bar.title = QStringLiteral("错误");
            bar.content = formatUserError(QStringLiteral("创建人物失败: "), e);
            bar.severity = InfoBarSeverity::error;
            bar.context = where;
            ViewUtil::showInfoBar(bar);
          });
    });
    CommonDialogConfig config;
    config.maxWidth = 368;
    config.maxHeight = 300;
    config.title = QStringLiteral("创建新人物");
    return new CommonDialog(config, body);
  });
}

}  // namespace zv::fc
