/*
 * Shows one project as a full-window page: a title bar with a toolbar, and below it a progress
 * ring, the view for unclustered photos or the view for clustered persons. The controller owns the
 * project state; its change signal leads to refresh, which picks what the body shows. Toolbar
 * clicks open menus and dialogs whose answers go back to the controller, and the controller opens
 * dialogs of its own through hooks installed here. Since dialogs, queries and tasks finish later,
 * their callbacks hold guarded pointers and do nothing once the page is gone.
 */
#include "page/face_cluster/fc_project_detail_page.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "data/face_cluster/cluster_repository.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/import_target_person_dialog.h"
#include "page/component/face_cluster/reference_auto_name_intro_dialog.h"
#include "page/component/face_cluster/scene_split_dialogs.h"
#include "page/component/face_cluster/start_clustering_confirm_dialog.h"
#include "page/component/face_cluster/target_person_list_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/face_cluster/fc_export_dialog.h"
#include "page/face_cluster/fc_naming_flows.h"
#include "page/face_cluster/fc_progress_dialog_hooks.h"
#include "page/face_cluster/fc_project_toolbar.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/scene_editor_dialog.h"
#include "page/face_cluster/view/uncluster_view.h"
#include "utils/drop_import_paths.h"
#include "page/component/controls/menu_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv::fc {

namespace {

void warn(QWidget* context, const QString& title, const QString& content) {
  InfoBarOptions bar;
  bar.title = title;
  bar.content = content;
  bar.severity = InfoBarSeverity::warning;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

// A one-button notice in the confirmation's frame.
void showNoticeDialog(QWidget* context, const QString& title, const QString& content) {
  ConfirmDialogOptions o;
  o.content = content;
  o.confirmText = QStringLiteral("确定");
  o.cancelText = QString();
  showConfirmDialog(context, {}, title, o);
}

}  // namespace

FcProjectDetailPage::FcProjectDetailPage(Project project, const FcScreenServices& services, DialogRoute* route,
                                         QStringList initialImportPaths)
    : services_(services), initial_import_paths_(std::move(initialImportPaths)) {
  setObjectName(QStringLiteral("fcProjectDetailPage"));
  // The route gives the page the whole window.
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fcProjectDetailPage{background:#101012;}"));

  // Without a service factory the defaults are used. A database set on the screen services
  // replaces the one in the detail services, so the controller and the views work on the same one.
  FcDetailServices detail = services_.detailServices ? services_.detailServices() : FcDetailServices{};
  if (services_.database) detail.database = services_.database;
  engine_ = detail.engine;
  detail_services_ = detail;
  // As a child of the page the controller would be deleted with it; the destructor undoes this
  // parentage to let running tasks stop first.
  controller_ = new FcProjectDetailController(project, detail, this);
  naming_flyout_ = new AppFlyoutController(this);
  // The hooks and the notice connection come before onInit, so that whatever it reports or asks
  // for already has a receiver.
  installViewHooks();
  connect(controller_, &FcProjectDetailController::notice, this, [this](const FcNotice& n) { showFcNotice(this, n); });

  auto* leading = new QWidget;
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(20, 0, 0, 6);
  row->setSpacing(20);
  auto* title = titleBarPageTitle(project.name, leading);
  photo_count_ = new QLabel(leading);
  photo_count_->setObjectName(QStringLiteral("fcPhotoCount"));
  photo_count_->setFont(theme::font(12));
  photo_count_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::kValueText.name()));
  row->addWidget(title, 0, Qt::AlignBottom);
  row->addWidget(photo_count_, 0, Qt::AlignBottom);
  toolbar_ = new FcProjectToolbar;
  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 20, 0);
  trailingRow->addWidget(toolbar_);
  connect(toolbar_, &FcProjectToolbar::triggered, this, &FcProjectDetailPage::onToolbar);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new TitleBar(leading, trailing, false, routeCloser(route), this));

  body_ = new QStackedWidget(this);
  // The ring must stay the first widget in the stack: refresh shows it by index 0, while the views
  // are added behind it.
  body_->addWidget(progressRingPage());
  column->addWidget(body_, 1);

  toolbar_->follow(controller_);
  connect(controller_, &FcProjectDetailController::changed, this, &FcProjectDetailPage::refresh);
  controller_->onInit();
  // Draws the starting state directly, without relying on onInit having signalled a change by now.
  refresh();
}

FcProjectDetailPage::~FcProjectDetailPage() {
  // The controller outlives the page until its tasks have stopped.
  QPointer<FcProjectDetailController> c(controller_);
  // Without this, the QObject base destructor would delete the controller together with the page's
  // other children, while its tasks may still be running.
  controller_->setParent(nullptr);
  // The controller deletes itself once closing has finished, whether it succeeded or failed. It is
  // also the context of both handlers, because the page no longer exists by then.
  controller_->onClose()
      .then(controller_, [c] {
        if (c) c->deleteLater();
      })
      .onFailed(controller_, [c] {
        if (c) c->deleteLater();
      });
}

// The controller outlives the page while it closes, so the hooks capture a guarded pointer and
// isShown turns false once the page is destroyed.
void FcProjectDetailPage::installViewHooks() {
  QPointer<FcProjectDetailPage> self(this);
  const qint64 id = controller_->project().id;
  FcDetailViewHooks hooks;
  hooks.isShown = [self] { return !self.isNull(); };
  installProgressDialogHooks(hooks, this, controller_);
  // With the page gone the answer is a finished future holding no options. The caller gets a
  // result instead of waiting for a dialog that cannot open.
  hooks.askSceneSplitOptions = [self](const QString& title) -> QFuture<std::optional<FcSceneSplitOptions>> {
    if (!self) return QtFuture::makeReadyFuture(std::optional<FcSceneSplitOptions>());
    return showSceneSplitConfirmDialog(self, title);
  };
  AppDatabase* db = services_.database;
  hooks.showEditScenesDialog = [self, id, db](std::function<QFuture<void>()> onResplit) -> QFuture<void> {
    if (!self) return QtFuture::makeReadyFuture();
    return showEditScenesDialog(self, id, db, std::move(onResplit));
  };
  controller_->setViewHooks(std::move(hooks));
}

// Runs on each change signal, so it must be cheap and repeatable. The view is rebuilt only when
// the clustered state differs from the one last shown; a change of the photo count, for example,
// updates the label and keeps the view with its state.
void FcProjectDetailPage::refresh() {
  const Project& p = controller_->project();
  // The count shows only before clustering and above zero: 120 unclustered photos give "共 120张照片",
  // while an empty or clustered project hides the label.
  photo_count_->setVisible(!p.isClustered && p.imageCount > 0);
  photo_count_->setText(QStringLiteral("共 %1张照片").arg(p.imageCount));
  // Loading returns before the view is touched, so an existing view survives behind the ring and
  // is shown again afterwards.
  if (controller_->isLoading()) {
    body_->setCurrentIndex(0);
    return;
  }
  const bool clustered = p.isClustered;
  if (shown_clustered_ != clustered) {
    shown_clustered_ = clustered;
    if (view_) {
      // removeWidget takes the view out of the stack but does not delete it. deleteLater waits for
      // the event loop, so code of the old view that is still on the call stack can finish.
      body_->removeWidget(view_);
      view_->deleteLater();
    }
    // The clustered view reads the target-person count through a callback, which gives 0 once the
    // controller is gone. The other branch empties initial_import_paths_ with std::exchange, so an
    // unclustered view built later, such as after a reset, receives an empty list and does not
    // import the same photos again.
    if (clustered) {
      QPointer<FcProjectDetailController> c(controller_);
      view_ = new FcClusteredView(p, services_.database, [c] { return c ? c->targetPersonCount() : 0; });
    } else {
      // The photos that came with a new project are imported once.
      view_ = new FcUnclusterView(controller_, new FcUnclusterController(p, engine_, services_.database),
                                  {services_.pickImageFiles, services_.pickFolder},
                                  std::exchange(initial_import_paths_, {}));
    }
    body_->addWidget(view_);
  }
  // Needed even when the view was not rebuilt, because the ring may have been in front while the
  // project loaded.
  body_->setCurrentWidget(view_);
}

// Maps a toolbar item to its action. The button is used only as the anchor of the naming menu.
void FcProjectDetailPage::onToolbar(FcToolbarItem item, QWidget* button) {
  switch (item) {
    case FcToolbarItem::targetPersonCount:
      showTargetPersonList();
      return;
    case FcToolbarItem::targetPersonImport: {
      QPointer<FcProjectDetailPage> self(this);
      // The target list opens as the completion step of the import, so the user lands on the
      // imported persons.
      showImportTargetPersonDialog([self] {
        if (self) self->showTargetPersonList();
      });
      return;
    }
    case FcToolbarItem::start:
      showStartDialog();
      return;
    case FcToolbarItem::running:
      return;
    case FcToolbarItem::recluster:
      confirmRecluster();
      return;
    case FcToolbarItem::scenes:
      // One button serves two cases: a project already split into scenes opens the scene editor,
      // otherwise the split flow runs. Both go through the controller, which reaches the dialogs
      // by the hooks set in installViewHooks.
      if (controller_->project().isSceneSplit) {
        controller_->openEditScenesDialog();
      } else {
        controller_->runSceneSplitFlow();
      }
      return;
    case FcToolbarItem::naming:
      showNamingMenu(button);
      return;
    case FcToolbarItem::exportAvatars:
      confirmAndExportAllAvatars();
      return;
    case FcToolbarItem::exportResult:
      showExportDialog();
      return;
  }
}

void FcProjectDetailPage::showStartDialog() {
  // The kind of run is decided by the count when the dialog opened.
  const bool withTargets = controller_->targetPersonCount() != 0;
  QPointer<FcProjectDetailController> c(controller_);
  // The captured flag keeps the run in line with what was true at opening: with 3 target persons
  // then, the target run starts even if the count has changed by the time the dialog is confirmed.
  showStartClusteringConfirmDialog(this, [c, withTargets](bool filterPassersby, double quality) {
    if (!c) return;
    if (withTargets) {
      c->startClusteringWithTargetPersons(filterPassersby, quality);
    } else {
      c->startClustering(filterPassersby, quality);
    }
  });
}

// The reset runs only from the confirm callback, so cancelling leaves the persons untouched. When
// the project then reports itself unclustered, refresh swaps the view.
void FcProjectDetailPage::confirmRecluster() {
  QPointer<FcProjectDetailController> c(controller_);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("重新分片将会清除人物数据，确定继续吗？");
  o.confirmText = QStringLiteral("确定");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [c] {
        if (c) c->resetClustering();
      },
      QStringLiteral("确定重新分片吗？"), o);
}

void FcProjectDetailPage::showNamingMenu(QWidget* button) {
  // The menu is placed relative to the button, so a missing or hidden one leaves nothing to anchor
  // it to.
  if (!button || !button->isVisible() || !button->window()) return;
  auto* menu = new QMenu(this);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcNamingMenu"));
  QPointer<FcProjectDetailPage> self(this);
  // Every entry closes the menu (and its backdrop) before it acts, on the
  // next turn: each opens a dialog, and the menu is still in its handler.
  auto closeThen = [self](std::function<void(FcProjectDetailPage*)> act) {
    return [self, act = std::move(act)] {
      if (!self) return;
      self->naming_flyout_->dismissIfOpen();
      act(self);
    };
  };
  QMenu* automatic = menu->addMenu(QStringLiteral("自动命名"));
  automatic->addAction(QStringLiteral("OCR 命名"), this, closeThen([](FcProjectDetailPage* page) {
    QPointer<FcProjectDetailPage> p(page);
    std::function<QString()> pick;
    // The chooser stays empty when the host supplies neither folder function, and
    // showAutoNameIntroFlow then falls back to the platform's. Passing a function that returns an
    // empty path would instead look like a cancelled choice.
    if (page->services_.pickReferenceFolder || page->services_.pickFolder) {
      pick = [p]() -> QString { return p ? p->pickReferenceFolder() : QString(); };
    }
    showAutoNameIntroFlow(page, page->controller_, std::move(pick));
  }), Qt::QueuedConnection);
  automatic->addAction(QStringLiteral("文件名命名"), this, closeThen([](FcProjectDetailPage* page) {
    QPointer<FcProjectDetailPage> p(page);
    showReferenceAutoNameIntroDialog(
        page, [p]() -> QString { return p ? p->pickReferenceFolder() : QString(); },
        [p](const QString& folder) {
          if (p) p->startFileNameNaming(folder);
        });
  }), Qt::QueuedConnection);
  menu->addAction(QStringLiteral("协助命名"), this, closeThen([](FcProjectDetailPage* page) {
    showAssistNamingFlow(page, page->controller_, page->detail_services_);
  }), Qt::QueuedConnection);
  // 4 below the button, over a faint backdrop of the window.
  showFlyoutBelowWithBarrier(naming_flyout_, menu, button, 4, QStringLiteral("fcNamingBarrier"));
}

// The folder is scanned asynchronously and the result handled in the page's context. An empty
// result ends in a warning, so the controller is never started without paths. The false second
// argument separates this run from the OCR flow's reference run, which passes true.
void FcProjectDetailPage::startFileNameNaming(const QString& folder) {
  QPointer<FcProjectDetailPage> self(this);
  collectImagePathsUnderRootAsync(folder).then(this, [self](const QStringList& paths) {
    if (!self) return;
    if (paths.isEmpty()) {
      warn(self, QStringLiteral("提示"), QStringLiteral("所选文件夹中没有支持的图片"));
      return;
    }
    self->controller_->startReferenceBasedAutoNaming(paths, false, false);
  });
}

void FcProjectDetailPage::confirmAndExportAllAvatars() {
  QPointer<FcProjectDetailPage> self(this);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("将导出所有确定分类的人物头像（不包含疑似分类和未分类）。是否继续？");
  o.confirmText = QStringLiteral("继续");
  o.cancelText = QStringLiteral("取消");
  showConfirmDialog(
      this,
      [self] {
        // The folder is asked for after the confirmation. The page is tested again behind the
        // chooser, since it may have closed while the chooser was open; an empty path means no
        // folder was chosen and nothing is exported.
        const QString folder = self ? self->pickExportFolder() : QString();
        if (!self || folder.isEmpty()) return;
        // The progress dialog is created before the export starts, so that it is there to receive
        // the export's events.
        openExportProgressDialog(self, self->controller_);
        self->controller_->exportAllAvatars(folder);
      },
      QStringLiteral("导出所有头像"), o);
}

// The chooser made for exports wins over the general one. An empty string stands for both a
// cancelled choice and a host without a chooser, and callers treat the two alike.
QString FcProjectDetailPage::pickExportFolder() {
  if (services_.pickExportFolder) return services_.pickExportFolder(this);
  return services_.pickFolder ? services_.pickFolder(this) : QString();
}

// Same order of preference as pickExportFolder, with the reference chooser first.
QString FcProjectDetailPage::pickReferenceFolder() {
  if (services_.pickReferenceFolder) return services_.pickReferenceFolder(this);
  return services_.pickFolder ? services_.pickFolder(this) : QString();
}

// Two queries run one after the other before the dialog opens: the first counts the confirmed
// persons and stops with a notice if there are none, the second finds the largest face count that
// limits the group-photo setting. The page is checked after each, as it may close in between.
void FcProjectDetailPage::showExportDialog() {
  QPointer<FcProjectDetailPage> self(this);
  AppDatabase* db = services_.database;
  const qint64 id = controller_->project().id;
  // The repository is shared because it must outlive this function: the pending queries and the
  // callbacks stored in the dialog's parameters each hold a reference.
  auto repo = std::make_shared<ClusterRepository>(db ? ClusterRepository(*db) : ClusterRepository());
  repo->getProjectClusters(id).then(this, [self, repo, id](const QList<ClusterModel>& clusters) {
    if (!self) return;
    int confirmed = 0;
    // Isolated clusters do not count as persons: five clusters of which two are isolated give 3.
    for (const ClusterModel& c : clusters) confirmed += c.isIsolated ? 0 : 1;
    if (confirmed == 0) {
      showNoticeDialog(self, QStringLiteral("提示"), QStringLiteral("当前没有可导出的人物"));
      return;
    }
    // No id list means the maximum over the whole project; the dialog asks again with ids through
    // maxFaceCountFor once persons are selected.
    repo->getMaxFaceCountByClusterIds(id, std::nullopt).then(self, [self, repo, id, confirmed](int maxFaces) {
      if (!self) return;
      // Read after the queries rather than before, so name and scene state are current when the
      // dialog opens.
      const Project& p = self->controller_->project();
      FcExportDialogParams params;
      params.clusterCount = confirmed;
      params.projectName = p.name;
      params.projectId = id;
      params.maxFaceCount = maxFaces;
      params.isFileNameAutoNamed = self->controller_->isFileNameAutoNamed();
      params.isSceneSplit = p.isSceneSplit;
      params.maxFaceCountFor = [repo, id](std::optional<QList<qint64>> ids) {
        return repo->getMaxFaceCountByClusterIds(id, ids);
      };
      params.loadPersons = [repo, id]() {
        return repo->getProjectClusters(id).then([](const QList<ClusterModel>& all) {
          QList<ClusterModel> persons;
          for (const ClusterModel& c : all) {
            if (!c.isIsolated) persons << c;
          }
          // Persons with the most photos come first, and the stable sort keeps the repository's
          // order among equals: counts of 3, 9 and 3 become 9, 3, 3 with the two threes in their
          // former order.
          std::stable_sort(persons.begin(), persons.end(),
                           [](const ClusterModel& a, const ClusterModel& b) { return a.imageCount > b.imageCount; });
          return persons;
        });
      };
      params.pickFolder = [self]() -> QString { return self ? self->pickExportFolder() : QString(); };
      showFcExportDialog(self, params, [self](const FcExportOptions& options) {
        if (!self) return;
        // The export is queued on the page, so Qt drops the call if the page is destroyed first;
        // the guarded pointer covers the controller separately.
        QPointer<FcProjectDetailController> c(self->controller_);
        openExportProgressDialog(self, self->controller_);
        // The progress dialog is on screen before the first progress event.
        QMetaObject::invokeMethod(
            self,
            [c, options] {
              if (c) c->exportClusters(options);
            },
            Qt::QueuedConnection);
      });
    });
  });
}

// The completion callback travels with the import into the controller, so the caller decides what
// follows: the toolbar opens the target list, the list's own reimport passes its own step.
void FcProjectDetailPage::showImportTargetPersonDialog(std::function<void()> onComplete) {
  QPointer<FcProjectDetailPage> self(this);
  showImportTargetPersonDialogFor(this, services_.pickImageFiles,
                                  [self, onComplete](const QStringList& paths, bool single) {
                                    if (self) self->controller_->importTargetPersons(paths, single, onComplete);
                                  });
}

void FcProjectDetailPage::showTargetPersonList() {
  QPointer<FcProjectDetailPage> self(this);
  TargetPersonListHooks hooks;
  hooks.database = services_.database;
  hooks.projectId = controller_->project().id;
  // These two are asked when the dialog needs them, not stored as values, so a clustering that
  // starts or ends while the list is open is noticed. Both answer false once the page is gone.
  hooks.isClustered = [self] { return self && self->controller_->project().isClustered; };
  hooks.isClustering = [self] { return self && self->controller_->isClustering(); };
  hooks.reimport = [self](std::function<void()> onComplete) {
    if (self) self->showImportTargetPersonDialog(std::move(onComplete));
  };
  // Makes the same choice between the two runs as showStartDialog, but here the dialog says
  // whether target persons are used.
  hooks.startClustering = [self](bool withTargets, bool filterPassersby, double quality) {
    if (!self) return;
    if (withTargets) {
      self->controller_->startClusteringWithTargetPersons(filterPassersby, quality);
    } else {
      self->controller_->startClustering(filterPassersby, quality);
    }
  };
  // Returns true only if the person was found and selected. It gives false when the clustered view
  // is not in place, the project is no longer clustered or the id is not in the view's list.
  hooks.switchToCluster = [self](qint64 clusterId) {
    auto* view = self ? qobject_cast<FcClusteredView*>(self->view_) : nullptr;
    if (!view || !self->controller_->project().isClustered) return false;
    for (const ClusterModel& c : view->controller()->clusters()) {
      if (c.id != clusterId) continue;
      view->controller()->toggleClusterSelection(c, false, std::nullopt, std::nullopt, false, true);
      return true;
    }
    return false;
  };
  showTargetPersonListDialog(this, hooks);
}

QFuture<std::optional<QVariant>> openFcProjectDetailPage(QWidget* context, const Project& project,
                                                         const FcScreenServices& services,
                                                         QStringList initialImportPaths) {
  // The builder captures copies, so it does not depend on the caller's references still being
  // valid when the route creates the page.
  return showProjectPageRoute(context, [project, services, initialImportPaths](DialogRoute* route) {
    return new FcProjectDetailPage(project, services, route, initialImportPaths);
  });
}

}  // namespace zv::fc

#include "moc_fc_project_detail_page.cpp"
