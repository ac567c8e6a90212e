/*
 * Assembles the group-photo project page: it creates the importer, the detail controller and the
 * helpers that work on it, then lays out the title bar, thumbnail strip, preview and tool strip.
 * The controller holds the state; its changed signal leads to refresh(), which picks the work
 * area's page, fills the strip and goes on through refreshPreview() to requestFaces(). That step
 * fetches faces asynchronously and feeds the pane, whose tool layers syncToolParts() sets. Edits
 * go from the layers back into the controller. Callbacks hold QPointers because dialogs and
 * futures can finish after the page has gone.
 */
#include "page/optimal_group_photo/ogp_project_detail_page.h"

#include "constants/theme.h"
#include "controller/app_controller/app_controller.h"
#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_baker.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "controller/optimal_group_photo/ogp_uncluster_controller.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/dashed_pick_tile.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/component/common/ai_image_size_constraint_dialog.h"
#include "page/component/controls/app_buttons.h"
#include "page/optimal_group_photo/celebration/ogp_auto_best_merge_celebration.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"
#include "page/optimal_group_photo/export/ogp_export_runner.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"
#include "page/optimal_group_photo/dialogs/ogp_issue_mark_highlight.h"
#include "page/optimal_group_photo/dialogs/ogp_page_confirmations.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_open.h"
#include "page/optimal_group_photo/flyout/ogp_face_restore_flow.h"
#include "page/optimal_group_photo/tools/ogp_clone_options_bar.h"
#include "page/optimal_group_photo/ogp_thumb_menu.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "page/optimal_group_photo/retouch/ogp_eraser_protection_overlay.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "service/errors/error_format.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "utils/drop_import_paths.h"
#include "utils/event_bus.h"
#include "utils/future_chain.h"
#include "utils/import_path_filter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace zv::ogp {

namespace {

// Maps an import tag to the importer of the page that registered it last. The pointers are weak,
// so an importer deleted elsewhere reads as null instead of dangling.
QHash<QString, QPointer<OgpUnclusterController>>& importerRegistry() {
  static QHash<QString, QPointer<OgpUnclusterController>> registry;
  return registry;
}

// A one-pixel line: only its thickness is fixed, so the layout stretches it along the other
// direction.
QWidget* blackRule(Qt::Orientation o) {
  auto* rule = new QWidget;
  rule->setAttribute(Qt::WA_StyledBackground);
  rule->setStyleSheet(QStringLiteral("background:black;"));
  if (o == Qt::Vertical) {
    rule->setFixedWidth(1);
  } else {
    rule->setFixedHeight(1);
  }
  return rule;
}

}  // namespace

// What the preview region shows while there is no photo to work on: a
// centred ring while the faces load, or a centred text.
class OgpPreviewRegion : public QWidget {
 public:
  // The ring is in no layout; resizeEvent centres it by hand. It stays hidden until setBusy(true).
  OgpPreviewRegion() : ring_(new ProgressRing(36, 4.5, this)) {
    setObjectName(QStringLiteral("ogpPreviewRegion"));
    ring_->hide();
  }
  // Text and ring are independent of each other, so a caller going from one state to the next has
  // to set both.
  void setMessage(const QString& text) {
    message_ = text;
    update();
  }
  const QString& message() const { return message_; }
  void setBusy(bool busy) { ring_->setVisible(busy); }

 protected:
  void resizeEvent(QResizeEvent*) override { ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2); }
  void paintEvent(QPaintEvent*) override {
    if (message_.isEmpty()) return;
    QPainter p(this);
    p.setPen(theme::white(0.5));
    p.setFont(theme::font(13));
    p.drawText(QRectF(rect()).adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
  }

 private:
  ProgressRing* ring_;
  QString message_;
};

QString OgpProjectDetailPage::importTag(qint64 projectId) { return QStringLiteral("ogp-%1").arg(projectId); }

// Null when no importer is registered for the project or the registered one has been deleted.
OgpUnclusterController* OgpProjectDetailPage::registeredImporter(qint64 projectId) {
  return importerRegistry().value(importTag(projectId)).data();
}

// The order of construction matters: the controller comes before the helpers built on it, the
// widgets before the changed signal is connected, since refresh() touches nearly all of them, and
// the controller's onInit() after that connection.
OgpProjectDetailPage::OgpProjectDetailPage(OgpProject project, OgpScreenServices services, DialogRoute* route,
                                           QStringList initialImportPaths)
    : services_(std::move(services)), initial_import_paths_(std::move(initialImportPaths)) {
  setObjectName(QStringLiteral("ogpProjectDetailPage"));
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#ogpProjectDetailPage{background:#101012;}"));

  // A page of this project that was not closed cleanly leaves nothing behind.
  const QString tag = importTag(project.id);
  if (QPointer<OgpUnclusterController> stale = importerRegistry().value(tag)) {
    // The old importer is closed before its registry entry is replaced; afterwards it could no
    // longer be found through the tag.
    stale->onClose();
    stale->deleteLater();
  }
  QPointer<OgpProjectDetailPage> self(this);
  importer_ = new OgpUnclusterController(project, {}, services_.database, this);
  importerRegistry().insert(tag, importer_);
  PhotoPickHooks pick;
  auto pickFiles = services_.pickImageFiles;
  auto pickFolder = services_.pickFolder;
  // The picker runs synchronously and its result is wrapped in a finished future, as the hook's
  // type asks for. A missing picker or a closed page gives an empty list, the same as picking
  // nothing.
  pick.pickImageFiles = [self, pickFiles] {
    return QtFuture::makeReadyFuture(self && pickFiles ? pickFiles(self) : QStringList());
  };
  pick.pickFolder = [self, pickFolder] {
    return QtFuture::makeReadyFuture(self && pickFolder ? pickFolder(self) : QString());
  };
  importer_->setPickHooks(std::move(pick));
  importer_->setUiHooks(ogpImportUiHooksFor(this));

  OgpDetailServices detail;
  detail.database = services_.database;
  // A size the image service refuses is explained in its own dialog.
  detail.showAiSizeConstraintDialog = [](const QString& message) { showAiImageSizeConstraintDialog(message); };
  // The eye check is built over the controller below; it picks the photo
  // with the fewest faces to fix once the images are loaded.
  detail.refreshLeastDefectImage = [self](bool selectLeastDefect) {
    // eye_check_ is looked up when the hook runs, not when it is made, which is why the hook can
    // be handed to the controller before the eye check exists.
    if (!self || !self->eye_check_) return QtFuture::makeReadyFuture();
    QFuture<void> checking = self->eye_check_->refreshLeastDefectImage(selectLeastDefect);
    // Counts a check as ended however it ends, since finished also comes for failed and cancelled
    // futures. The signal is connected before setFuture so that a check that is already over is
    // counted too.
    auto* watch = new QFutureWatcher<void>(self);
    connect(watch, &QFutureWatcherBase::finished, self, [self, watch] {
      ++self->fewest_issues_checks_ended_;
      watch->deleteLater();
    });
    watch->setFuture(checking);
    return checking;
  };
  detail.showNotice = [self](const OgpNotice& notice) {
    if (self) showOgpNotice(self, notice);
  };
  detail.acquireLoadingOverlay = [] {
    ViewUtilLoading::acquire();
    // Each hold gives back its own reference once, however often its release runs.
    auto held = std::make_shared<bool>(true);
    std::function<void(const QString&)> setMessage = [held](const QString& message) {
      if (*held) ViewUtilLoading::setMessage(message);
    };
    std::function<void()> release = [held] {
      if (!*held) return;
      *held = false;
      ViewUtilLoading::release();
    };
    return std::make_pair(std::move(setMessage), std::move(release));
  };
  // The page is the controller's parent only while it is open; the destructor detaches it.
  // Exporter, baker, eye check, manual addition and one-click run are children of the controller,
  // so they live exactly as long as it does and can finish work after the page has closed.
  controller_ = new OgpProjectDetailController(project, std::move(detail), this);
  OgpProjectDetailController::registerInstance(controller_);
  exporter_ = new OgpProjectExporter(controller_, services_.exportServices, controller_);
  OgpBakeHooks bake;
  bake.engine = services_.exportServices.engine;
  bake.acquireLoadingOverlay = [] {
    ViewUtilLoading::acquire();
    return std::pair<std::function<void(const QString&)>, std::function<void()>>(
        [](const QString& message) { ViewUtilLoading::setMessage(message); }, [] { ViewUtilLoading::release(); });
  };
  bake.showNotice = [self](const OgpNotice& notice) {
    if (self) showOgpNotice(self, notice);
  };
  baker_ = new OgpProjectBaker(controller_, exporter_, std::move(bake), controller_);
  connect(baker_, &OgpProjectBaker::changed, this, [self] {
    if (self) self->refreshPreview();
  });
  OgpEyeCheckServices eyes;
  eyes.showNotice = [self](const OgpNotice& notice) {
    if (self) showOgpNotice(self, notice);
  };
  eye_check_ = new OgpDetailEyeCheck(*controller_, std::move(eyes), controller_);
  OgpManualAddFaceServices manual;
  manual.showNotice = [self](const OgpNotice& notice) {
    if (self) showOgpNotice(self, notice);
  };
  manual_faces_ = new OgpManualFaceAddition(*controller_, *eye_check_, std::move(manual), controller_);
  // Has to come after controller_ is set, because buildPaneActions() copies a weak pointer to it.
  // The other helpers are reached through the page at call time.
  pane_actions_ = buildPaneActions();
  OgpAutoBestServices best;
  best.showNotice = [self](const OgpNotice& notice) {
    if (self) showOgpNotice(self, notice);
  };
  best.showLoadingBar = [](std::function<void()> onCancel) {
    OgpAutoBestLoadingBar bar;
    bar.report = ViewUtil::showLoadingBarPhases(std::move(onCancel));
    bar.release = [] { ViewUtilLoading::release(); };
    return bar;
  };
  auto_best_ = new OgpAutoBestGroupRun(*controller_, *eye_check_, std::move(best), controller_);

  auto* leading = new QWidget;
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(6, 0, 0, 0);
  title_ = new QLabel(project.name, leading);
  title_->setObjectName(QStringLiteral("ogpPageTitle"));
  title_->setFont(theme::font(16, 600));
  title_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  row->addWidget(title_);
  auto* trailing = new QWidget;
  auto* actions = new QHBoxLayout(trailing);
  actions->setContentsMargins(0, 0, 12, 0);
  edited_count_ = new QLabel(trailing);
  edited_count_->setObjectName(QStringLiteral("ogpEditedCount"));
  edited_count_->setFont(theme::font(12));
  edited_count_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  actions->addWidget(edited_count_);
  auto_best_button_ = makeStandardButton(QStringLiteral("一键合成最佳"), nullptr, 13);
  auto_best_button_->setObjectName(QStringLiteral("ogpAutoBestButton"));
  auto_best_button_->setFixedHeight(28);
  actions->addWidget(auto_best_button_);
  connect(auto_best_button_, &QPushButton::clicked, this, [self] {
    if (self) self->showAutoBestDialog();
  });
  actions->addSpacing(8);
  export_button_ = makeFilledButton(QStringLiteral("导出"));
  export_button_->setObjectName(QStringLiteral("ogpExportButton"));
  export_button_->setFixedSize(72, 28);
  actions->addWidget(export_button_);
  connect(export_button_, &QPushButton::clicked, this, [self] {
    if (self) showOgpProjectExportDialog(self, self->exporter_, self->services_.exportHooks);
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* titleBar = new TitleBar(leading, trailing, false, routeCloser(route), this);
  titleBar->setFixedHeight(44);
  column->addWidget(titleBar);
  column->addWidget(blackRule(Qt::Horizontal));

  // refresh() selects these pages by number: 0 is the progress ring, 1 the import tile, 2 the
  // working row. Adding them in another order would show the wrong one.
  work_ = new QStackedWidget;
  work_->setObjectName(QStringLiteral("ogpWorkArea"));
  work_->addWidget(progressRingPage());

  auto* empty = new QWidget;
  auto* ev = new QVBoxLayout(empty);
  pick_ = new DashedPickTile(QStringLiteral("ogpPickImageButton"), QStringLiteral("点击导入照片"), [self](QPoint at) {
    if (self) self->showPickMenu(at);
  });
  ev->addWidget(pick_, 0, Qt::AlignCenter);
  work_->addWidget(empty);

  auto* working = new QWidget;
  auto* wr = new QHBoxLayout(working);
  wr->setContentsMargins(0, 0, 0, 0);
  wr->setSpacing(0);
  // The strip knows nothing of the controller; taps, menus and the add button come back to the
  // page by index or without arguments.
  OgpStripActions stripActions;
  stripActions.tap = [self](int index, Qt::KeyboardModifiers modifiers) {
    if (self) self->onThumbTap(index, modifiers);
  };
  stripActions.menu = [self](int index, const QPoint& at) {
    if (self) self->showThumbMenu(index, at);
  };
  stripActions.add = [self] {
    if (self && self->importer_) self->importer_->selectPhotos();
  };
  strip_ = new OgpThumbStrip(std::move(stripActions));
  wr->addWidget(strip_);
  wr->addWidget(blackRule(Qt::Vertical));
  // Starts with the waiting region alone. requestFaces() adds the image pane when there are faces
  // to show for the first time.
  preview_stack_ = new QStackedWidget;
  preview_stack_->setObjectName(QStringLiteral("ogpPreviewStack"));
  preview_ = new OgpPreviewRegion;
  preview_stack_->addWidget(preview_);
  wr->addWidget(preview_stack_, 1);
  tool_rule_ = blackRule(Qt::Vertical);
  wr->addWidget(tool_rule_);
  QPointer<OgpProjectDetailController> detailForTools(controller_);
  tool_panel_ = new OgpRetouchToolPanel(
      controller_->retouchTool(),
      [detailForTools](OgpRetouchTool tool) {
        if (detailForTools) detailForTools->setRetouchTool(tool);
      },
      AppController::current() && AppController::current()->aiInpaintEnabled());
  wr->addWidget(tool_panel_);
  // The panel read the AI switch once when it was built; this keeps it current when the app's
  // settings change. Without an AppController the AI tool stays hidden.
  if (AppController* app = AppController::current()) {
    connect(app, &AppController::changed, this, [self] {
      if (self && AppController::current())
        self->tool_panel_->setAiInpaintShown(AppController::current()->aiInpaintEnabled());
    });
  }
  work_->addWidget(working);

  // The drop target wraps the whole stack, so photos can be dropped on the empty page and on the
  // working row alike.
  auto* drop = new DesktopImageDropTarget(work_, [self](const QStringList& paths) {
    return self ? self->onWorkAreaDrop(paths) : QtFuture::makeReadyFuture();
  });
  column->addWidget(drop, 1);

  // Connected before onInit(), so a change signalled during initialisation is not lost.
  connect(controller_, &OgpProjectDetailController::changed, this, &OgpProjectDetailPage::refresh);
  connect(auto_best_, &OgpAutoBestGroupRun::changed, this, &OgpProjectDetailPage::syncCelebration);
  controller_->onInit();
  // Registered after the controller's own listener, so it runs first: the
  // prompt then waits for the reload that listener starts.
  const qint64 projectId = project.id;
  import_listener_ = bus().on(QString::fromLatin1(events::kOgpImagesImported), [self, projectId](const std::any& p) {
    // std::any_cast needs the exact type, so both integer types a sender may use are tried: a
    // payload of int 7 matches project 7 through the second branch. A payload of another type
    // counts as another project's event.
    const bool ours = (p.type() == typeid(qint64) && std::any_cast<qint64>(p) == projectId) ||
                      (p.type() == typeid(int) && std::any_cast<int>(p) == projectId);
    if (self && ours) ogpAfterImportReady(self, self->controller_, self->eye_check_, self->issueMarkHooks());
  });
  // Draws the first state directly instead of waiting for a change signal.
  refresh();
}

// Takes the page apart while work may still be running: outside callbacks are cut first, then the
// importer is closed, and the controller is detached and left to delete itself once its futures
// are done.
OgpProjectDetailPage::~OgpProjectDetailPage() {
  // The bus is no QObject connection that ends by itself, so the listener has to be removed by its
  // id.
  bus().off(QString::fromLatin1(events::kOgpImagesImported), import_listener_);
  if (importer_) {
    importer_->onClose();
    // A newer page of the same project may have put its own importer under this tag. Removing the
    // entry without the comparison would make that page's importer impossible to find.
    if (importerRegistry().value(importTag(controller_->project().id)) == importer_) {
      importerRegistry().remove(importTag(controller_->project().id));
    }
  }
  // A protection layer taken off the brush has no parent of its own.
  if (protection_layer_ && !protection_layer_->parent()) delete protection_layer_;
  // The controller outlives the page until its loads and its preview-base
  // warm-up have ended: both resume on it. Closing it stops a face search
  // in a framed region.
  controller_->onClose();
  QPointer<OgpProjectDetailController> c(controller_);
  // Without this the base class destructor would delete the controller as a child, along with the
  // helpers that running futures still resume on.
  controller_->setParent(nullptr);
  // The futures are copied into locals because the page's members are gone by the time the
  // continuation below runs.
  const QFuture<void> warmup = controller_->previewWarmup();
  const QFuture<void> autoBest = auto_best_running_;
  const QFuture<void> addingFaces = manual_faces_running_;
  // Deletion waits in a fixed sequence: the controller's loads, the preview warm-up, the one-click
  // run, then the face search. A future that fails moves the sequence on just as a successful one
  // does, so an error cannot keep the controller alive for good.
  controller_->whenIdle().then(controller_, [c, warmup, autoBest, addingFaces] {
    if (!c) return;
    const auto release = [c] {
      if (c) c->deleteLater();
    };
    // A one-click run and a cancelled face search resume on the controller
    // until their last step; they and their eye checks go with it.
    const auto afterAdding = [c, addingFaces, release] {
      if (!c) return;
      whenFinished(c.data(), addingFaces, release, [release](std::exception_ptr) { release(); });
    };
    const auto afterRun = [c, autoBest, afterAdding] {
      if (!c) return;
      whenFinished(c.data(), autoBest, afterAdding, [afterAdding](std::exception_ptr) { afterAdding(); });
    };
    whenFinished(c.data(), warmup, afterRun, [afterRun](std::exception_ptr) { afterRun(); });
  });
  // Gives back exactly the reference taken in afterFirstFrame(). pack_taken_ is false if the pack
  // was never asked for or its load failed.
  if (pack_taken_ && services_.releaseLivePortraitPack) services_.releaseLivePortraitPack();
}

void OgpProjectDetailPage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The exchange returns the old value: false on the first paint, which goes on, and true on later
  // ones, which stop here. The zero timer lets this paint finish before imports and model loading
  // begin.
  if (std::exchange(first_frame_, true)) return;
  QPointer<OgpProjectDetailPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->afterFirstFrame();
  });
}

void OgpProjectDetailPage::afterFirstFrame() {
  // The photos handed over with a new project go first, the model pack after.
  if (const QStringList paths = std::exchange(initial_import_paths_, {}); !paths.isEmpty() && importer_) {
    importer_->importFromDroppedImagePaths(paths);
  }
  // Without a loader no reference is taken, so the destructor has none to release.
  if (!services_.ensureLivePortraitPack) return;
  // Set before the load ends, so that closing the page in the middle of loading still gives the
  // reference back.
  pack_taken_ = true;
  QPointer<OgpProjectDetailPage> self(this);
  QFuture<void> pack = services_.ensureLivePortraitPack();
  // The page is the context of both continuations, so they run in its thread and are dropped with
  // it. The empty then passes a failure on to onFailed.
  pack.then(this, [] {}).onFailed(this, [self](const std::exception& e) {
    if (!self) return;
    self->pack_taken_ = false;  // a failed load gives its reference back
    qWarning().noquote() << "[ogp] live_portrait:" << e.what();
    showOgpNotice(self.data(), {OgpNotice::Severity::error, QStringLiteral("错误"), formatUserError(QStringLiteral("合照模型加载失败："), e)});
  });
}

// Brings the widgets in line with the controller. It changes no project data, so it can run after
// any change, however small.
void OgpProjectDetailPage::refresh() {
  const OgpProject& project = controller_->project();
  title_->setText(project.name);
  const QList<OgpImageModel>& images = controller_->images();
  // The union counts a photo once even if it has both replacements and AI edits, and the loop
  // counts only photos still in the list. With edited ids 3 and 9 and photos 3, 4 and 5 the label
  // reads 1/3.
  QSet<qint64> edited = controller_->imageIdsWithReplacements() + controller_->imageIdsWithAiEdits();
  int editedCount = 0;
  for (const OgpImageModel& image : images) editedCount += edited.contains(image.id) ? 1 : 0;
  edited_count_->setVisible(editedCount > 0);
  edited_count_->setText(QStringLiteral("已编辑 %1/%2").arg(editedCount).arg(images.size()));
  export_button_->setEnabled(!images.isEmpty());
  auto_best_button_->setEnabled(!images.isEmpty());
  tool_panel_->setCurrentTool(controller_->retouchTool());
  // The ring is shown for the first load only; a reload with photos already listed keeps the
  // working row on screen.
  if (controller_->isLoading() && images.isEmpty()) {
    work_->setCurrentIndex(0);
    return;
  }
  if (images.isEmpty()) {
    work_->setCurrentIndex(1);
    return;
  }
  work_->setCurrentIndex(2);
  OgpStripState state;
  state.projectFolder = project.path;
  state.images = images;
  // The list is not empty here, so the upper bound is at least 0. A selected index of 5 among
  // three photos becomes 2.
  state.current = std::clamp(controller_->selectedIndex(), 0, int(images.size()) - 1);
  state.others = controller_->multiSelectedIndices();
  state.bestBaseId = project.primaryImageId;
  state.fewestIssuesId = eye_check_->leastDefectImageId();
  state.editedIds = edited;
  state.editSession = thumb_session_;
  // Each photo carries its preview epoch to the strip, so that a thumbnail can be told apart from
  // its state before an edit.
  for (const OgpImageModel& image : images) state.editEpochs.insert(image.id, controller_->fusedPreviewEpochFor(image.id));
  strip_->setState(state);
  // Both calls come after setState(): syncCelebration() compares the strip's tile count with the
  // number of photos and would judge by the old count otherwise.
  refreshPreview();
  syncCelebration();
}

// The title bar button passes no base photo, a thumbnail's menu passes its own. The dialog needs
// photos grouped by face, so an ungrouped project gets a notice instead.
void OgpProjectDetailPage::showAutoBestDialog(std::optional<OgpImageModel> presetBase) {
  if (controller_->images().isEmpty()) return;
  if (!controller_->project().isClustered) {
    InfoBarOptions bar;
    bar.title = QStringLiteral("提示");
    bar.content = QStringLiteral("正在按人脸整理照片，请稍后再试");
    bar.severity = InfoBarSeverity::information;
    bar.context = QPointer<QWidget>(this);
    ViewUtil::showInfoBar(bar);
    return;
  }
  QPointer<OgpProjectDetailPage> self(this);
  // Keeps the future of the started run, so that the destructor can hold the controller back until
  // it ends.
  ogpShowAutoBestOneClickDialog(this, controller_, auto_best_, std::move(presetBase), [self](QFuture<void> running) {
    if (self) self->auto_best_running_ = running;
  });
}

// Starts, keeps or removes the merge animation to match the one-click run. It is called on changes
// of the run and at the end of refresh(), because the animation may have to wait for the strip to
// catch up.
void OgpProjectDetailPage::syncCelebration() {
  const QList<OgpImageModel>& images = controller_->images();
  // The three counts must agree, so that each thumbnail path has its tile and its photo. With five
  // photos and four tiles built the animation waits for a later call.
  const bool wanted = auto_best_->mergeCelebrationVisible() && !images.isEmpty() &&
                      auto_best_->mergeCelebrationThumbPaths().size() == images.size() &&
                      strip_->tileCount() == images.size() && auto_best_->mergeCelebrationBaseImageId();
  if (!wanted) {
    if (celebration_) celebration_->deleteLater();
    celebration_ = nullptr;
    // An animation that ends early may already have hidden the strip in onMeasured, so the strip
    // is shown again on this way out as well.
    strip_->scrollArea()->viewport()->setVisible(true);
    return;
  }
  if (celebration_) {
    celebration_->raise();  // above a work page switched to meanwhile
    return;
  }
  OgpMergeCelebrationInputs in;
  in.root = work_;
  // Tiles are held weakly; the strip may rebuild them while the animation runs.
  for (int i = 0; i < strip_->tileCount(); ++i) in.thumbnails << QPointer<QWidget>(strip_->builtTile(i));
  // The stack, not the waiting region: that one hides once the photo shows.
  in.preview = preview_stack_;
  in.thumbnailPaths = auto_best_->mergeCelebrationThumbPaths();
  in.projectFolder = controller_->project().path;
  // Reading the optional is valid here because wanted has already required a value.
  in.baseImageId = *auto_best_->mergeCelebrationBaseImageId();
  QPointer<OgpProjectDetailPage> self(this);
  // The flying copies leave an empty strip behind them.
  in.onMeasured = [self] {
    if (self) self->strip_->scrollArea()->viewport()->setVisible(false);
  };
  // The strip comes back before the run is told to dismiss, so the thumbnails are there again when
  // the animation goes.
  in.onFinished = [self] {
    if (!self) return;
    self->strip_->scrollArea()->viewport()->setVisible(true);
    self->auto_best_->dismissMergeCelebration();
  };
  celebration_ = new OgpAutoBestMergeCelebration(std::move(in));
}

// Without a selected photo the region goes blank, with neither ring nor text. With one,
// requestFaces() decides what is shown.
void OgpProjectDetailPage::refreshPreview() {
  const std::optional<OgpImageModel> image = controller_->selectedImage();
  if (!image) {
    preview_->setBusy(false);
    preview_->setMessage({});
    preview_stack_->setCurrentWidget(preview_);
    return;
  }
  requestFaces();
}

// Works in two steps: it starts a request if the photo or the face data has changed, then chooses
// the view from faces_state_. The continuations call it again when they finish; the key is then
// unchanged, so that call only updates the view and does not loop.
void OgpProjectDetailPage::requestFaces() {
  const std::optional<OgpImageModel> image = controller_->selectedImage();
  if (!image) return;
  const int revision = controller_->faceDataGeneration();
  // Photo id and data generation together identify a request. Photo 12 at generation 4 is asked
  // for once, however often refresh() runs; generation 5 asks again.
  if (faces_image_ != image->id || faces_revision_ != revision) {
    faces_image_ = image->id;
    faces_revision_ = revision;
    faces_state_ = FacesState::running;
    QPointer<OgpProjectDetailPage> self(this);
    const qint64 id = image->id;
    controller_->facesOnImage(id)
        .then(this,
              [self, id, revision](const QList<OgpFaceModel>& faces) {
                // A late answer is dropped if another photo or generation has been asked for
                // meanwhile. Without this, quick switching could put one photo's faces on another.
                if (!self || self->faces_image_ != id || self->faces_revision_ != revision) return;
                self->faces_state_ = FacesState::delivered;
                self->faces_ = faces;
                // faces_for_image_ names the photo that faces_ belongs to, while faces_image_
                // names the one last asked for. They differ while a newly selected photo is
                // loading.
                self->faces_for_image_ = id;
                self->requestFaces();
              })
        .onFailed(this, [self, id, revision](const std::exception& e) {
          qWarning().noquote() << "OGP detail faces future error: " << e.what();
          // A stale failure is logged but must not turn the newer request into an error message.
          if (!self || self->faces_image_ != id || self->faces_revision_ != revision) return;
          self->faces_state_ = FacesState::failed;
          self->requestFaces();
        });
  }
  // While a request runs, the faces shown last for this photo stay.
  const bool haveFaces = faces_for_image_ == image->id &&
                         (faces_state_ == FacesState::delivered || faces_state_ == FacesState::running);
  if (haveFaces && controller_->project().isClustered) {
    controller_->ensureCloneStampStrokesLoaded(image->id);
    // Made on first use and then kept. The loader holds the engine by shared pointer, so it stays
    // valid for decodes that are still running; without a configured engine the pane gets one of
    // its own.
    if (!pane_) {
      auto engine = services_.exportServices.engine ? services_.exportServices.engine
                                                    : std::make_shared<OptimalGroupPhotoService>();
      pane_ = new OgpDetailImagePane([engine](const QString& path, quint32 w, quint32 h) {
        return engine->loadFusedPreviewJpegToPacked(path, w, h);
      });
      pane_->setActions(pane_actions_);
      preview_stack_->addWidget(pane_);
    }
    // The inputs go in before syncToolParts(), which reads the content size and the rasters from
    // the overlay they are given to.
    pane_->setInputs(paneInputsFor(*image, faces_));
    syncToolParts();
    preview_stack_->setCurrentWidget(pane_);
    preview_->setBusy(false);
    return;
  }
  // Reached without usable faces or for an ungrouped project. A photo selected for the first time
  // shows the ring here, because faces_ still belongs to another photo.
  preview_stack_->setCurrentWidget(preview_);
  preview_->setBusy(faces_state_ == FacesState::running);
  if (faces_state_ == FacesState::failed) {
    preview_->setMessage(QStringLiteral("人脸数据加载失败"));
  } else if (faces_state_ == FacesState::delivered && !controller_->project().isClustered) {
    preview_->setMessage(QStringLiteral("正在按人脸整理照片，请稍后再打开本页"));
  } else {
    preview_->setMessage({});
  }
}

// Forces a new face request even though the photo is the same. With keepStaleFaces the old faces
// stay on screen until the answer comes, which avoids a flash of the ring after an edit; without
// it they are dropped at once.
void OgpProjectDetailPage::invalidateFaces(bool keepStaleFaces) {
  if (!keepStaleFaces) {
    faces_.clear();
    faces_for_image_ = -1;
  }
  // With both keys at -1, which stands for no request, the next requestFaces() sees a difference.
  // An answer still under way for the old key is then ignored.
  faces_image_ = -1;
  faces_revision_ = -1;
  faces_state_ = FacesState::none;
  refreshPreview();
}

// Collects a snapshot of the controller's state for one photo. The pane shows these values and not
// live ones, so a change becomes visible when refreshPreview() hands over new inputs.
OgpPaneInputs OgpProjectDetailPage::paneInputsFor(const OgpImageModel& image, const QList<OgpFaceModel>& faces) {
  OgpPaneInputs in;
  OgpOverlayInputs& o = in.overlay;
  OgpProjectDetailController* c = controller_;
  o.image = image;
  o.workBasePath = c->workBaseAbsPathFor(image);
  const OgpLogicalSize logical = c->logicalSizeFor(image);
  o.logicalSize = QSizeF(double(logical.width), double(logical.height));
  o.faces = faces;
  for (const OgpFaceModel& face : faces) {
    if (c->hasReplacementForFace(face.id)) o.replacedFaceIds.insert(face.id);
  }
  const OgpFusedPreviewView fused = c->fusedPreviewStateFor(image);
  o.displayPath = fused.path;
  o.fusedEpoch = fused.epoch;
  o.fusedRgba = fused.rgba;
  in.edited = c->imageIsEdited(image.id);
  o.canRestore = c->canRestoreToOriginal(image.id);
  o.bakeRunning = baker_->isBaking();
  // Baking is offered for an edited photo while no bake is running; bakeRunning has to be set
  // above before it is read here.
  o.canBake = in.edited && !o.bakeRunning;
  o.addingFaces = manual_faces_->manualAddFaceRunning();
  o.issueMarkHighlight = issue_mark_highlight_;
  o.tool = c->retouchTool();
  o.strokes = c->cloneStampStrokesFor(image.id);
  // The undo, redo and brush callbacks may be called after the controller has gone, so they hold
  // it weakly.
  QPointer<OgpProjectDetailController> cp(c);
  o.undo = [cp] {
    if (cp) cp->undo();
  };
  o.redo = [cp] {
    if (cp) cp->redo();
  };
  o.canUndo = c->canUndo();
  o.canRedo = c->canRedo();
  // One step changes the brush radius by 2 pixels, down here and up in brushLarger.
  in.brushSmaller = [cp] {
    if (cp) cp->adjustCloneStampBrushRadiusPx(-2);
  };
  in.brushLarger = [cp] {
    if (cp) cp->adjustCloneStampBrushRadiusPx(2);
  };
  return in;
}

// The actions are stored even without a pane; requestFaces() passes them on when it makes one.
void OgpProjectDetailPage::setPaneActions(OgpPaneActions actions) {
  pane_actions_ = std::move(actions);
  if (pane_) pane_->setActions(pane_actions_);
  refreshPreview();
}

OgpPaneActions OgpProjectDetailPage::buildPaneActions() {
  QPointer<OgpProjectDetailPage> self(this);
  QPointer<OgpProjectDetailController> c(controller_);
  // After faces were added or deleted the list is asked for again, with the old faces kept on
  // screen meanwhile.
  const auto refaced = [self] {
    if (self) self->invalidateFaces(true);
  };
  OgpPaneActions a;
  // The signal goes out first, so listeners hear of the tap before the flyout opens.
  a.faceTap = [self, c](const OgpFaceModel& face, QPoint at) {
    if (!self || !c) return;
    emit self->faceTapped(face, at);
    showOgpFaceFlyout(self, c, face, at);
  };
  a.restoreFace = [self, c](const OgpFaceModel& face) {
    if (self && c) ogpConfirmRestoreFace(self, c, face);
  };
  a.deleteFace = [self, c, refaced](const OgpFaceModel& face) {
    if (self && c) ogpConfirmDeleteFace(self, c, self->manual_faces_, face, refaced);
  };
  a.restoreAll = [self, c](qint64 imageId) {
    if (self && c) ogpConfirmRestoreAllFaces(self, c, imageId);
  };
  a.bake = [self](qint64 imageId) {
    if (self) ogpConfirmBakeImage(self, self->baker_, imageId);
  };
  // The future goes two ways: to the caller, and into manual_faces_running_ so that the destructor
  // can wait for a search that is still ending.
  a.addFacesInRegion = [self, refaced](qint64 imageId, const QRectF& region) -> QFuture<void> {
    if (!self) return QtFuture::makeReadyFuture();
    QFuture<void> run = ogpAddFacesInRegion(self, self->manual_faces_, imageId, region, refaced);
    self->manual_faces_running_ = run;
    self->refreshPreview();  // the toolbar's toggle goes while the search runs
    return run;
  };
  a.issueMarkToggle = [self](bool on) {
    return self ? self->onIssueMarkHighlightChanged(on) : QtFuture::makeReadyFuture(false);
  };
  return a;
}

// Lets the issue-mark flow, which lives outside the page, drop cached faces and switch the
// highlight. It is used by the toggle and after an import.
OgpIssueMarkHooks OgpProjectDetailPage::issueMarkHooks() {
  QPointer<OgpProjectDetailPage> self(this);
  OgpIssueMarkHooks hooks;
  hooks.forgetFaces = [self] {
    if (self) self->invalidateFaces(true);
  };
  hooks.setHighlight = [self](bool on) {
    if (!self) return;
    self->issue_mark_highlight_ = on;
    self->refreshPreview();
  };
  return hooks;
}

QFuture<bool> OgpProjectDetailPage::onIssueMarkHighlightChanged(bool value) {
  return ogpOnIssueMarkHighlightChanged(this, controller_, eye_check_, value, issueMarkHooks());
}

// The tool's own parts over and beside the preview: the brush options bar,
// the AI-edit framing and its panel. They are made once and kept.
void OgpProjectDetailPage::syncToolParts() {
  // The layers hang on the pane's overlay, so there is nothing to set before the pane exists.
  // requestFaces() calls this again once it does.
  if (!pane_) return;
  const OgpRetouchTool tool = controller_->retouchTool();
  const bool brush = tool == OgpRetouchTool::cloneStamp || tool == OgpRetouchTool::eraser || tool == OgpRetouchTool::blur;
  if (brush && !options_bar_) options_bar_ = ogpCloneOptionsBarFor(controller_, this);
  pane_->setOptionsBar(brush ? options_bar_.data() : nullptr);
  QWidget* layer = nullptr;
  if (tool == OgpRetouchTool::aiInpaint) {
    QPointer<OgpProjectDetailController> c(controller_);
    // Overlay and panel are made together, so testing the overlay answers for both.
    if (!ai_overlay_) {
      ai_overlay_ = new OgpAiInpaintOverlay;
      ai_overlay_->setOnPointerSignal(viewportWheel());
      ai_overlay_->setOnSelectionChanged([c](std::optional<QRectF> r) {
        if (c) c->setAiInpaintSelection(r);
      });
      ai_panel_ = new OgpAiInpaintPanel;
      if (services_.pickImageFiles) ai_panel_->setPickFiles(services_.pickImageFiles);
    }
    // Size, selection and lock are passed again on each call, because the photo, its preview size
    // or the state of an AI run may have changed since the layer was made.
    const QSize content = pane_->overlay()->previewContentSize().toSize();
    ai_overlay_->setContentSize(content.width(), content.height());
    ai_overlay_->setSelection(controller_->aiInpaintSelectionForCurrentImage());
    ai_overlay_->setLocked(controller_->aiInpaintRunning());
    // The framing takes no pointer input during a run or in pan mode; in pan mode the drag is
    // meant for the view.
    ai_overlay_->setActive(!controller_->aiInpaintRunning() && !pane_->panMode());
    ai_panel_->setInputs(ogpAiInpaintPanelInputsFor(controller_));
    layer = ai_overlay_;
  }
  // The strokes stay in view under the face and AI tools; they take no input
  // there. Under the AI tool its framing is the layer and the strokes lie
  // inside the photo beneath it.
  const std::optional<OgpImageModel> shown = controller_->selectedImage();
  const bool hasStrokes = shown && !controller_->cloneStampStrokesFor(shown->id).isEmpty();
  // Brush tools get the brush layer in any case, the face tool only when the photo has strokes to
  // show. A photo without strokes therefore has no tool layer under the face tool.
  if (brush || (tool == OgpRetouchTool::select && hasStrokes)) layer = brushLayer(tool);
  pane_->setToolLayer(layer);
  // There is one brush layer, and it is never in both places: as strokes layer it appears under
  // the AI tool alone, where ai_overlay_ is the tool layer.
  pane_->setStrokesLayer(tool == OgpRetouchTool::aiInpaint && hasStrokes ? brushLayer(tool) : nullptr);
  pane_->setAiPanel(tool == OgpRetouchTool::aiInpaint ? ai_panel_.data() : nullptr);
}

// A tool layer lies exactly over the viewport: its wheel zooms the view.
std::function<void(QWheelEvent*)> OgpProjectDetailPage::viewportWheel() {
  QPointer<ZoomableViewport> view(pane_->overlay()->viewport());
  // The wheel event is passed on synchronously, and the viewport is held weakly because the layer
  // can outlive it.
  return [view](QWheelEvent* event) {
    if (view) QCoreApplication::sendEvent(view, event);
  };
}

// The clone stamp, eraser and blur share one brush layer; the eraser's
// protection shapes lie over it.
QWidget* OgpProjectDetailPage::brushLayer(OgpRetouchTool tool) {
  // Without a selected photo there are no strokes or regions to feed the layer with.
  const std::optional<OgpImageModel> image = controller_->selectedImage();
  if (!image) return nullptr;
  QPointer<OgpProjectDetailController> c(controller_);
  // Brush and protection overlay are made once, with their callbacks and the raster connection.
  // Making that connection on each call would add another sync for each change of the rasters.
  if (!brush_layer_) {
    OgpCloneStampActions actions;
    actions.setSource = [c](QPointF point) {
      if (c) c->setCloneStampSource(point);
    };
    actions.commit = [c](OgpCloneStampStroke stroke) {
      return c ? c->commitCloneStampStroke(std::move(stroke)) : QtFuture::makeReadyFuture();
    };
    actions.wheel = viewportWheel();
    brush_layer_ = new OgpCloneStampOverlay(std::move(actions));
    OgpEraserProtectionActions shield;
    shield.setShape = [c](std::optional<OgpEraserProtectionShape> shape) {
      if (c) c->setEraserProtectionShape(shape);
    };
    shield.addRegion = [c](OgpEraserProtectionShape shape, QRectF rect) {
      if (c) c->addEraserProtectionRegion(shape, rect);
    };
    shield.removeRegion = [c](int regionId) {
      // The photo is looked up when a region is removed, not when the layer is made, because the
      // layer stays in use as the selection changes.
      if (!c) return;
      if (const std::optional<OgpImageModel> shown = c->selectedImage()) c->removeEraserProtectionRegion(shown->id, regionId);
    };
    shield.wheel = viewportWheel();
    protection_layer_ = new OgpEraserProtectionOverlay(std::move(shield));
    // New rasters reach the brush as soon as they are decoded.
    QPointer<OgpProjectDetailPage> self(this);
    connect(pane_->overlay()->rasters(), &OgpPreviewRasters::changed, this, [self] {
      // Also while it only shows the strokes, hidden inside the photo.
      if (!self || !self->brush_layer_ || !self->pane_) return;
      const OgpImageFaceOverlay* overlay = self->pane_->overlay();
      if (overlay->toolLayer() == self->brush_layer_ || overlay->strokesLayer() == self->brush_layer_)
        self->syncToolParts();
    });
  }
  const QSize content = pane_->overlay()->previewContentSize().toSize();
  const OgpPreviewRasters* rasters = pane_->overlay()->rasters();
  // While a protection shape is chosen, the eraser's drags draw regions instead of erasing.
  const bool drawingShape = tool == OgpRetouchTool::eraser && controller_->eraserProtectionShape().has_value();
  OgpCloneStampInputs in;
  const bool painting = tool == OgpRetouchTool::cloneStamp || tool == OgpRetouchTool::eraser || tool == OgpRetouchTool::blur;
  // Brush and protection overlay never take strokes at the same time: with the eraser and a chosen
  // shape enabled is false and drawingEnabled below can be true; without a shape it is the
  // reverse. Under the face and AI tools painting is false, and the layer just shows the strokes.
  in.enabled = painting && !pane_->panMode() && !drawingShape;
  in.tool = tool;
  in.W = content.width();
  in.H = content.height();
  in.rasters.intermediate = rasters->compositeSource();
  in.rasters.unedited = rasters->workBase();
  in.brushRadius = controller_->cloneStampBrushRadiusFor(*image);
  in.hardness = controller_->brushHardness();
  in.opacity = controller_->brushOpacity();
  in.source = controller_->cloneStampSource();
  in.strokes = controller_->cloneStampStrokesFor(image->id);
  in.nextCommitSeq = controller_->nextStrokeCommitSeq(image->id);
  // Regions shield the photo from the eraser alone; for the other tools the list stays empty.
  if (tool == OgpRetouchTool::eraser) in.protectionRegions = controller_->eraserProtectionRegionsFor(image->id);
  brush_layer_->setInputs(std::move(in));
  if (tool == OgpRetouchTool::eraser) {
    OgpEraserProtectionInputs shield;
    shield.W = content.width();
    shield.H = content.height();
    shield.drawingShape = controller_->eraserProtectionShape();
    shield.regions = controller_->eraserProtectionRegionsFor(image->id);
    // Drawing is also off while the original is being compared, since a new region would be drawn
    // over a view that is not the edited photo.
    shield.drawingEnabled = drawingShape && !pane_->panMode() && !pane_->comparing();
    protection_layer_->setInputs(std::move(shield));
    brush_layer_->setTopLayer(protection_layer_);
  } else {
    // Other tools take the protection overlay off the brush. It then has no parent until the
    // eraser puts it back, which is why the destructor checks for it.
    brush_layer_->setTopLayer(nullptr);
  }
  return brush_layer_;
}

void OgpProjectDetailPage::onThumbTap(int index, Qt::KeyboardModifiers modifiers) {
  const OgpThumbTapKind kind = ogpThumbTapKindFor(modifiers);
  // The tap goes straight through when no AI edit is running or when it leaves the previewed photo
  // as it is, so the question comes only if an edit would be lost.
  if (!controller_->aiInpaintRunning() || !controller_->thumbTapWouldChangePreview(index)) {
    controller_->handleThumbTap(index, kind);
    return;
  }
  // Leaving the photo ends its AI edit: ask first.
  QPointer<OgpProjectDetailController> c(controller_);
  ConfirmDialogOptions options;
  options.content = QStringLiteral("AI 重绘尚未完成，切换照片会终止重绘");
  options.confirmText = QStringLiteral("切换照片");
  showConfirmDialog(
      this,
      [c, index, kind] {
        if (!c) return;
        // The AI edit is cancelled first, while its photo is still the selected one; then the tap
        // that was held back is carried out with its original index and kind.
        c->cancelAiInpaint();
        c->handleThumbTap(index, kind);
      },
      QStringLiteral("提示"), options);
}

// popup() returns at once, so the menu deletes itself on closing, and its entries check that the
// importer still exists.
void OgpProjectDetailPage::showPickMenu(const QPoint& globalPos) {
  QPointer<OgpUnclusterController> importer = importer_;
  QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("选择文件夹"),
                                                 [importer] {
                                                   if (importer) importer->selectFolder();
                                                 }),
                                 MenuEntry::item(QStringLiteral("选择照片"),
                                                 [importer] {
                                                   if (importer) importer->selectPhotos();
                                                 })},
                                this);
  menu->setObjectName(QStringLiteral("ogpPickMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void OgpProjectDetailPage::showThumbMenu(int index, const QPoint& globalPos) {
  QPointer<OgpProjectDetailPage> self(this);
  const QList<MenuEntry> entries = ogpThumbMenuEntries(this, controller_, index, [self](qint64 imageId) {
    if (!self) return;
    // The menu passes an id, which is resolved when the entry is chosen. If the photo has been
    // removed by then, nothing opens.
    if (const std::optional<OgpImageModel> image = self->controller_->imageById(imageId)) self->showAutoBestDialog(*image);
  });
  // An empty entry list shows no menu at all, rather than an empty frame.
  if (entries.isEmpty()) return;
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setObjectName(QStringLiteral("ogpThumbMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

QFuture<void> OgpProjectDetailPage::onWorkAreaDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& path : paths) items << DroppedItem{path, false};
  QPointer<OgpProjectDetailPage> self(this);
  // Expanding the dropped items to image paths runs asynchronously, and the result is handled in
  // the page's thread. If nothing usable was dropped or the page has closed meanwhile, no import
  // starts.
  return expandDropItemsToImagePathsAsync(items, kDropExtOgp()).then(this, [self](const QStringList& images) {
    if (self && self->importer_ && !images.isEmpty()) self->importer_->importFromDroppedImagePaths(images);
  });
}

QFuture<std::optional<QVariant>> openOgpProjectDetailPage(QWidget* context, const OgpProject& project,
                                                          const OgpScreenServices& services,
                                                          QStringList initialImportPaths) {
  // The builder captures copies, so it does not depend on the caller's references when the route
  // calls it. The route is handed to the page for its title bar's close action.
  return showProjectPageRoute(context, [project, services, initialImportPaths](DialogRoute* route) {
    return new OgpProjectDetailPage(project, services, route, initialImportPaths);
  });
}

}  // namespace zv::ogp

#include "moc_ogp_project_detail_page.cpp"
