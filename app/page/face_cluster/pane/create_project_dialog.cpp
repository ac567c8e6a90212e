#include "page/face_cluster/pane/create_project_dialog.h"

#include "controller/face_cluster/fc_project_controller.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/face_cluster/fc_name_form.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

constexpr int kLoadingPollMs = 50;

class CreateProjectBody : public QWidget {
 public:
  CreateProjectBody(DialogRoute* route, QPointer<FcProjectController> controller,
                    std::function<void(const Project&)> onCreated)
      : route_(route), controller_(std::move(controller)), on_created_(std::move(onCreated)) {
    setObjectName(QStringLiteral("fcCreateProjectBody"));
    const FcNameForm form =
        buildFcNameForm(this, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("创建"));
    name_ = form.field;
    name_->setObjectName(QStringLiteral("fcProjectName"));
    cancel_ = form.cancel;
    create_ = form.accept;
    create_->setObjectName(QStringLiteral("fcCreateProjectButton"));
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
    if (busy_ || !controller_) return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
      InfoBarOptions bar;
      bar.title = QStringLiteral("提示");
      bar.content = QStringLiteral("请输入项目名称");
      bar.severity = InfoBarSeverity::warning;
      bar.context = QPointer<QWidget>(this);
      ViewUtil::showInfoBar(bar);
      return;
    }
    setBusy(true);
    waitForList(name);
  }

  // Creation waits for the project list to finish loading.
  void waitForList(const QString& name) {
    QPointer<CreateProjectBody> self(this);
    if (controller_ && controller_->isLoading()) {
      QTimer::singleShot(kLoadingPollMs, this, [self, name] {
        if (self) self->waitForList(name);
      });
      return;
    }
    if (!controller_) return setBusy(false);
    auto onCreated = on_created_;
    QPointer<DialogRoute> route(route_);
    controller_->createProject(name)
        .then(this,
              [self, route, onCreated](const std::optional<Project>& project) {
                if (!self) return;
                self->setBusy(false);
                if (route) route->pop();
                if (project && onCreated) onCreated(*project);
              })
        .onFailed(this, [self](const std::exception& e) {
          qDebug().noquote() << "fc create project: " << e.what();
          if (!self) return;
          self->setBusy(false);
          InfoBarOptions bar;
          bar.title = QStringLiteral("创建失败");
          bar.content = QString::fromUtf8(e.what());
          bar.severity = InfoBarSeverity::error;
          bar.context = QPointer<QWidget>(self.data());
          ViewUtil::showInfoBar(bar);
        });
  }

  DialogRoute* route_;
  QPointer<FcProjectController> controller_;
  std::function<void(const Project&)> on_created_;
  QLineEdit* name_;
  QPushButton* cancel_;
  QPushButton* create_;
  ProgressRing* ring_;
  bool busy_ = false;
};

}  // namespace

void showCreateProjectDialog(QWidget* context, FcProjectController* controller,
                             std::function<void(const Project&)> onCreated, const QString& initialName) {
  QPointer<FcProjectController> guarded(controller);
  showMyDialog(context, [guarded, onCreated, initialName](DialogRoute* route) {
    CommonDialogConfig config;
    config.maxWidth = 368;
    config.maxHeight = 300;
    config.title = QStringLiteral("创建新项目");
    auto* body = new CreateProjectBody(route, guarded, onCreated);
    body->findChild<QLineEdit*>(QStringLiteral("fcProjectName"))->setText(initialName);
    return new CommonDialog(config, body);
  });
}

void showRenameProjectDialog(QWidget* context, FcProjectController* controller, const Project& project) {
  QPointer<FcProjectController> guarded(controller);
  showMyDialog(context, [guarded, project](DialogRoute* route) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("fcRenameProjectBody"));
    const FcNameForm form =
        buildFcNameForm(body, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("确定"));
    form.field->setObjectName(QStringLiteral("fcRenameField"));
    form.accept->setObjectName(QStringLiteral("fcRenameOk"));
    form.field->setText(project.name);
    QObject::connect(form.cancel, &QPushButton::clicked, route, [route] { route->pop(); });
    QLineEdit* field = form.field;
    QObject::connect(form.accept, &QPushButton::clicked, route, [route, field, guarded, project] {
      const QString name = field->text().trimmed();
      if (name.isEmpty() || name == project.name || !guarded) return route->pop();
      QPointer<DialogRoute> open(route);
      guarded->renameProject(project.id, name)
          .then(route, [open] {
            if (open) open->pop();
          })
          .onFailed(route, [field](const std::exception& e) {
            qWarning().noquote() << "fc rename project:" << e.what();
            InfoBarOptions bar;
            bar.title = QStringLiteral("错误");
            bar.content = QString::fromUtf8(e.what());
            bar.severity = InfoBarSeverity::error;
            bar.context = QPointer<QWidget>(field);
            ViewUtil::showInfoBar(bar);
          });
    });
    CommonDialogConfig config;
    config.maxWidth = 368;
    config.maxHeight = 300;
    config.title = QStringLiteral("重命名项目");
    return new CommonDialog(config, body);
  });
}

}  // namespace zv::fc
