#include "page/face_cluster/fc_project_detail_page.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "page/face_cluster/fc_progress_dialog_hooks.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/uncluster_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv::fc {

FcProjectDetailPage::FcProjectDetailPage(Project project, const FcScreenServices& services, DialogRoute* route,
                                         QStringList initialImportPaths)
    : services_(services), initial_import_paths_(std::move(initialImportPaths)) {
  setObjectName(QStringLiteral("fcProjectDetailPage"));
  // The route gives the page the whole window.
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fcProjectDetailPage{background:#101012;}"));

  FcDetailServices detail = services_.detailServices ? services_.detailServices() : FcDetailServices{};
  if (services_.database) detail.database = services_.database;
  engine_ = detail.engine;
  detail_services_ = detail;
  controller_ = new FcProjectDetailController(project, detail, this);
  QPointer<FcProjectDetailPage> self(this);
  FcDetailViewHooks hooks;
  hooks.isShown = [self] { return !self.isNull(); };
  installProgressDialogHooks(hooks, this, controller_);
  controller_->setViewHooks(std::move(hooks));
  connect(controller_, &FcProjectDetailController::notice, this, [this](const FcNotice& n) { showFcNotice(this, n); });

  auto* leading = new QWidget;
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(8);
  auto* back = new QPushButton(QStringLiteral("‹ 返回"), leading);
  back->setObjectName(QStringLiteral("fcBackButton"));
  back->setCursor(Qt::PointingHandCursor);
  back->setFlat(true);
  back->setStyleSheet(QStringLiteral("QPushButton{color:rgba(255,255,255,0.8);border:none;font-size:13px;}"
                                     "QPushButton:hover{color:white;}"));
  connect(back, &QPushButton::clicked, route, [route] { route->pop(); });
  auto* title = new QLabel(project.name, leading);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setFont(theme::font(14, 500));
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  row->addWidget(back);
  row->addWidget(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new TitleBar(leading, nullptr, true, {}, this));

  body_ = new QStackedWidget(this);
  auto* loading = new QWidget;
  auto* lv = new QVBoxLayout(loading);
  lv->addWidget(new ProgressRing(36, 3, loading), 0, Qt::AlignCenter);
  body_->addWidget(loading);
  column->addWidget(body_, 1);

  connect(controller_, &FcProjectDetailController::changed, this, &FcProjectDetailPage::refreshBody);
  controller_->onInit();
  refreshBody();
}

FcProjectDetailPage::~FcProjectDetailPage() {
  // The controller outlives the page until its tasks have stopped.
  QPointer<FcProjectDetailController> c(controller_);
  controller_->setParent(nullptr);
  controller_->onClose()
      .then(controller_, [c] {
        if (c) c->deleteLater();
      })
      .onFailed(controller_, [c] {
        if (c) c->deleteLater();
      });
}

void FcProjectDetailPage::refreshBody() {
  if (controller_->isLoading()) {
    body_->setCurrentIndex(0);
    return;
  }
  const bool clustered = controller_->project().isClustered;
  if (shown_clustered_ != clustered) {
    shown_clustered_ = clustered;
    if (view_) {
      body_->removeWidget(view_);
      view_->deleteLater();
    }
    if (clustered) {
      QPointer<FcProjectDetailController> c(controller_);
      view_ = new FcClusteredView(controller_->project(), services_.database,
                                  [c] { return c ? c->targetPersonCount() : 0; });
    } else {
      // The photos that came with a new project are imported once.
      view_ = new FcUnclusterView(
          controller_, new FcUnclusterController(controller_->project(), engine_, services_.database),
          std::exchange(initial_import_paths_, {}));
    }
    body_->addWidget(view_);
  }
  body_->setCurrentWidget(view_);
}

QFuture<std::optional<QVariant>> openFcProjectDetailPage(QWidget* context, const Project& project,
                                                         const FcScreenServices& services,
                                                         QStringList initialImportPaths) {
  DialogOptions options;
  options.barrierColor = theme::kBearBackground;
  options.dismissWithEsc = false;
  return showMyDialog(
      context,
      [project, services, initialImportPaths](DialogRoute* route) {
        return new FcProjectDetailPage(project, services, route, initialImportPaths);
      },
      options);
}

}  // namespace zv::fc
