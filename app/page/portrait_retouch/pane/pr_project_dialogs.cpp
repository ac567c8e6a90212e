#include "page/portrait_retouch/pane/pr_project_dialogs.h"

#include "controller/portrait_retouch/pr_project_controller.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_name_form.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace zv {

namespace {

constexpr int kLoadingPollMs = 50;

void showBar(QWidget* context, const QString& title, const QString& content, InfoBarSeverity severity) {
  InfoBarOptions bar;
  bar.title = title;
  if (!content.isEmpty()) bar.content = content;
  bar.severity = severity;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

class PrCreateProjectBody : public QWidget {
 public:
  PrCreateProjectBody(DialogRoute* route, QPointer<PrProjectController> controller, const QString& initialName,
                      QStringList importPaths, std::function<void(const PrProject&, const QStringList&)> onCreated)
      : route_(route), controller_(std::move(controller)), import_paths_(std::move(importPaths)),
        on_created_(std::move(onCreated)) {
    setObjectName(QStringLiteral("prCreateProjectBody"));
    const fc::FcNameForm form =
        fc::buildFcNameForm(this, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("创建"));
    name_ = form.field;
    name_->setObjectName(QStringLiteral("prProjectNameField"));
    name_->setText(initialName);
    cancel_ = form.cancel;
    create_ = form.accept;
    create_->setObjectName(QStringLiteral("prCreateProjectButton"));
    ring_ = new ProgressRing(18, 2, create_);
    ring_->setGeometry((88 - 18) / 2, (create_->sizeHint().height() - 18) / 2, 18, 18);
    ring_->hide();
    connect(cancel_, &QPushButton::clicked, this, [this] { route_->pop(); });
    connect(create_, &QPushButton::clicked, this, [this] { tryCreate(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { tryCreate(); });
  }

 private:
  void setBusy(bool busy) {
    busy_ = busy;
    name_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    create_->setEnabled(!busy);
    create_->setText(busy ? QString() : QStringLiteral("创建"));
    ring_->setVisible(busy);
  }

  void tryCreate() {
    if (busy_) return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
      showBar(this, QStringLiteral("请输入项目名称"), QString(), InfoBarSeverity::warning);
      return;
    }
    setBusy(true);
    waitForList(name);
  }

  // Creation waits while the list loads; the timer dies with the dialog.
  void waitForList(const QString& name) {
    if (!controller_) return setBusy(false);
    if (controller_->isLoading()) {
      QTimer::singleShot(kLoadingPollMs, this, [this, name] { waitForList(name); });
      return;
    }
    QPointer<PrCreateProjectBody> self(this);
    QPointer<DialogRoute> route(route_);
    auto onCreated = on_created_;
    const QStringList paths = import_paths_;
    controller_->createProject(name)
        .then(this,
              [self, route, onCreated, paths](const std::optional<PrProject>& project) {
                if (!self) return;
                self->setBusy(false);
                if (route) route->pop();
                if (project && onCreated) onCreated(*project, paths);
              })
        .onFailed(this, [self](const std::exception& e) {
          qDebug().noquote() << QStringLiteral("pr create project: ") + errorText(e);
          if (!self) return;
          self->setBusy(false);
          showBar(self, QStringLiteral("创建失败"), errorText(e), InfoBarSeverity::error);
        });
  }

  DialogRoute* route_;
  QPointer<PrProjectController> controller_;
  QStringList import_paths_;
  std::function<void(const PrProject&, const QStringList&)> on_created_;
  QLineEdit* name_;
  QPushButton* cancel_;
  QPushButton* create_;
  ProgressRing* ring_;
  bool busy_ = false;
};

}  // namespace

void showPrCreateProjectDialog(QWidget* context, PrProjectController* controller, const QString& initialName,
                               const QStringList& importPaths,
                               std::function<void(const PrProject&, const QStringList&)> onCreated) {
  QPointer<PrProjectController> guarded(controller);
  showMyDialog(context, [guarded, initialName, importPaths, onCreated](DialogRoute* route) {
    CommonDialogConfig config;
    config.maxWidth = 368;
    config.maxHeight = 300;
    config.title = QStringLiteral("创建新项目");
    return new CommonDialog(config, new PrCreateProjectBody(route, guarded, initialName, importPaths, onCreated));
  });
}

void showPrRenameProjectDialog(QWidget* context, PrProjectController* controller, const PrProject& project) {
  QPointer<PrProjectController> guarded(controller);
  showMyDialog(context, [guarded, project](DialogRoute* route) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("prRenameProjectBody"));
    const fc::FcNameForm form =
        fc::buildFcNameForm(body, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("确定"));
    form.field->setObjectName(QStringLiteral("prRenameField"));
    form.accept->setObjectName(QStringLiteral("prRenameOk"));
    form.field->setText(project.name);
    QObject::connect(form.cancel, &QPushButton::clicked, route, [route] { route->pop(); });
    QLineEdit* field = form.field;
    QObject::connect(form.accept, &QPushButton::clicked, route, [route, field, guarded, project] {
      const QString name = field->text().trimmed();
      if (name.isEmpty() || name == project.name || !guarded) return route->pop();
      QPointer<DialogRoute> open(route);
      guarded->renameProject(project.id, name).then(route, [open] {
        if (open) open->pop();
      });
    });
    CommonDialogConfig config;
    config.maxWidth = 368;
    config.maxHeight = 300;
    config.title = QStringLiteral("重命名项目");
    return new CommonDialog(config, body);
  });
}

}  // namespace zv
