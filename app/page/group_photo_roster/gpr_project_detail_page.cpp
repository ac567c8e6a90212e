/*
 * Shows one project's group photo beside its roster and routes the user's actions to the project's
 * controller. The constructor makes the controller, builds the widgets, registers the controller
 * under the project's tag and connects its changed signal to refresh(). From then on refresh()
 * derives what is visible and enabled from the controller's state, and it also starts the initial
 * import and the row count question when their time comes. Dialogs and exports finish later, so
 * their continuations hold the page through QPointer and test it again. The destructor takes the
 * controller out of the registry.
 */
#include "page/group_photo_roster/gpr_project_detail_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/group_photo_roster/gpr_default_services.h"
#include "controller/group_photo_roster/gpr_detail_controller_registry.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/group_photo_roster/gpr_roster_export_controller.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "page/component/group_photo_roster/gpr_pick_group_photo_button.h"
#include "page/component/group_photo_roster/gpr_progress_dialog.h"
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"
#include "page/component/group_photo_roster/gpr_transparent_roster_export_dialog.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/screen_util/page_keys.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/group_photo_roster/gpr_export_roster_menu.h"
#include "page/group_photo_roster/gpr_face_dialogs.h"
#include "page/group_photo_roster/gpr_roster_export_hooks.h"
#include "page/group_photo_roster/gpr_roster_list_pane.h"

namespace zv {

namespace {

constexpr int kRosterPaneWidth = 360;

// There is no default case, so a compiler that checks switches over enums can point out a new
// severity. Info, and any value not listed, falls through to the information bar.
InfoBarSeverity gprSeverityOf(GprNotice::Severity s) {
  switch (s) {
    case GprNotice::Severity::Success:
      return InfoBarSeverity::success;
    case GprNotice::Severity::Warning:
      return InfoBarSeverity::warning;
    case GprNotice::Severity::Error:
      return InfoBarSeverity::error;
    case GprNotice::Severity::Info:
      break;
  }
  return InfoBarSeverity::information;
}

QPushButton* titleButton(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFixedHeight(30);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,0.08);border:none;border-radius:4px;padding:0 14px;}"
      "QPushButton:hover{background:rgba(255,255,255,0.14);}QPushButton:disabled{color:rgba(255,255,255,0.3);}"));
  return b;
}

}  // namespace

// The key under which the constructor registers the controller and the destructor removes it, so
// both must use the same tag.
QString GprProjectDetailPage::detailTag(qint64 projectId) { return GprProjectDetailController::tagFor(projectId); }

// Order matters here: the widgets that refresh() touches must all exist before changed is
// connected and before refresh() is called at the end.
GprProjectDetailPage::GprProjectDetailPage(GprProject project, DialogRoute* route, QStringList initialPaths,
                                           std::optional<GprDetailServices> services,
                                           std::optional<GprRosterPickers> pickers)
    : initial_paths_(std::move(initialPaths)), export_flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("gprProjectDetailPage"));
  setProperty("zvPlacesItself", true);
  // A QWidget subclass needs this attribute for Qt to paint the background given in its style
  // sheet.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#gprProjectDetailPage{background:#101012;}"));

  QPointer<GprProjectDetailPage> self(this);
  // A copy, so the changes below do not reach the caller's services. isShown is replaced whatever
  // was passed in, while an openProgressDialog that was passed in is kept.
  GprDetailServices detail = services ? *services : defaultGprDetailServices();
  detail.isShown = [self] { return !self.isNull() && self->isVisible(); };
  if (!detail.openProgressDialog) {
    detail.openProgressDialog = [self] {
      if (self && self->controller_) showGprProgressDialog(self, self->controller_);
    };
  }
  controller_ = new GprProjectDetailController(project, detail);
  // Turns the controller's notices into info bars over this page, carrying title, text, severity
  // and details across.
  connect(controller_, &GprProjectDetailController::notice, this, [self](const GprNotice& n) {
    if (!self) return;
    InfoBarOptions bar;
    bar.title = n.title;
    bar.content = n.content;
    bar.severity = gprSeverityOf(n.severity);
    bar.context = QPointer<QWidget>(self.data());
    if (n.stays) bar.seconds = -1;
    bar.details = n.details;
    ViewUtil::showInfoBar(bar);
  });
  exports_ = new GprRosterExportController(controller_, gprRosterExportHooksFor(this), this);

  auto* leading = new QWidget;
  auto* leadRow = new QHBoxLayout(leading);
  leadRow->setContentsMargins(20, 0, 0, 0);
  title_ = titleBarPageTitle(project.name, leading);
  leadRow->addWidget(title_);
  auto* trailing = new QWidget;
  auto* trailRow = new QHBoxLayout(trailing);
  trailRow->setContentsMargins(0, 0, 20, 0);
  trailRow->setSpacing(10);
  assist_ = titleButton(QStringLiteral("协助命名"), QStringLiteral("gprAssistNamingButton"), trailing);
  export_ = titleButton(QStringLiteral("导出名单"), QStringLiteral("gprExportRosterButton"), trailing);
  trailRow->addWidget(assist_);
  trailRow->addWidget(export_);
  connect(assist_, &QPushButton::clicked, this, &GprProjectDetailPage::exportAssistNaming);
  connect(export_, &QPushButton::clicked, this, &GprProjectDetailPage::showExportMenu);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new TitleBar(leading, trailing, false, routeCloser(route), this));

  body_ = new QStackedWidget(this);
  // The progress ring must stay at index 0, because refresh() fetches it with widget(0) while
  // loading.
  body_->addWidget(progressRingPage());

  content_ = new QWidget;
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Two pages share the left side: the pick button, centred between stretches, until there is a
  // group photo, and the preview after that.
  left_ = new QStackedWidget(content_);
  pick_page_ = new QWidget;
  auto* pv = new QVBoxLayout(pick_page_);
  pv->addStretch();
  pv->addWidget(new GprPickGroupPhotoButton(controller_, {}, pick_page_), 0, Qt::AlignCenter);
  pv->addStretch();
  preview_ = new GprGroupPhotoPreview(controller_, content_);
  // These callbacks can hold plain this because the preview is part of the page's own widget tree.
  // The ones that open a dialog leave the test for a busy controller to the dialog functions.
  preview_->setOnRemedyRows([this] { showGprRemedyRowsDialog(this, controller_); });
  preview_->setOnRestoreRecycled([this](qint64 id) { confirmRestoreRecycledGroupFace(this, controller_, id); });
  preview_->setOnNameFace([this](const GprGroupFace& face) { showGroupFaceNameDialog(this, controller_, face); });
  // Runs at once without a question, so unlike its neighbours it has to test the controller and
  // its busy state here.
  preview_->setOnAddFaces([this](const QRectF& region) {
    if (controller_ && !controller_->isBusy()) controller_->addFacesInSelectedRegion(region);
  });
  preview_->setOnDeleteFace([this](const GprGroupFace& face) { confirmDeleteGroupFace(this, controller_, face); });
  left_->addWidget(pick_page_);
  left_->addWidget(preview_);
  row->addWidget(left_, 1);
  divider_ = new QWidget(content_);
  divider_->setFixedWidth(1);
  divider_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08);"));
  row->addWidget(divider_);
  roster_ = new GprRosterListPane(controller_, pickers ? *pickers : GprRosterPickers::system(), content_);
  roster_->setFixedWidth(kRosterPaneWidth);
  row->addWidget(roster_);
  body_->addWidget(content_);
  column->addWidget(body_, 1);

  setFocusPolicy(Qt::StrongFocus);
  // A key press goes to whichever widget has the focus, so the Space shortcut listens on the
  // application. The destructor removes the filter again.
  qApp->installEventFilter(this);
  connect(controller_, &GprProjectDetailController::changed, this, &GprProjectDetailPage::refresh);
  // Replaces the controller of a page of this project that was left open.
  gprDetailControllers().put(detailTag(project.id), controller_);
  // Shows the present state at once instead of waiting for the first changed signal.
  refresh();
}

GprProjectDetailPage::~GprProjectDetailPage() {
  qApp->removeEventFilter(this);
  if (controller_) {
    // Disconnected first, so that signals sent while the controller is being stopped cannot call
    // refresh() on a page that is being destroyed.
    disconnect(controller_, nullptr, this, nullptr);
    // Stops a running import; the registry releases the controller.
    gprDetailControllers().remove(detailTag(controller_->project().id));
  }
}

// Runs on every changed signal and so must bear being repeated. It recomputes the whole view from
// the controller instead of tracking what changed; the two one-time actions at its end have their
// own guards.
void GprProjectDetailPage::refresh() {
  if (!controller_) return;
  const bool loading = controller_->isLoading();
  body_->setCurrentWidget(loading ? static_cast<QWidget*>(body_->widget(0)) : content_);
  title_->setText(controller_->project().name);
  // Without a group photo the pick button has the page to itself: divider and roster are hidden
  // along with the preview.
  const bool hasPhoto = controller_->groupImage().has_value();
  left_->setCurrentWidget(hasPhoto ? static_cast<QWidget*>(preview_) : pick_page_);
  divider_->setVisible(hasPhoto);
  roster_->setVisible(hasPhoto);
  const bool busy = controller_->isBusy();
  const bool placed = controller_->canExportRoster();
  // The two buttons differ: without an exportable roster "协助命名" disappears, while "导出名单" stays
  // visible but disabled. Work in progress disables both.
  assist_->setVisible(placed);
  assist_->setEnabled(!busy);
  export_->setEnabled(placed && !busy);
  // Waits until loading is over, so the import does not start on a project that is still being
  // read. Later calls return at once.
  if (!loading) startInitialImport();
  // A prompt that comes up during work stays pending until a refresh finds the controller idle. It
  // is cleared before the question is queued, so a further refresh does not queue it twice, and
  // the zero timer opens the dialog outside the signal handler.
  if (!busy && !loading && controller_->pendingRowConnectPrompt()) {
    controller_->clearPendingRowConnectPrompt();
    QPointer<GprProjectDetailPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->askRowCount();
    });
  }
}

// Imports the paths the page was opened with, once per page. The first path is the group photo and
// the rest are ID photos: of a.jpg, b.jpg, c.jpg, the last two are people. A single path gives an
// empty list of people.
void GprProjectDetailPage::startInitialImport() {
  if (initial_started_) return;
  // Set before the import is called, since a changed signal from the import leads back here
  // through refresh().
  initial_started_ = true;
  if (initial_paths_.isEmpty()) return;
  const QString group = initial_paths_.first();
  const QStringList people = initial_paths_.mid(1);
  controller_->importGroupPhotoWithIdPhotos(group, people);
}

void GprProjectDetailPage::askRowCount() {
  // Tested afresh because this runs from a timer, after which the controller may be busy again.
  // asking_rows_ keeps a second question from opening over the first.
  if (!controller_ || controller_->isBusy() || !controller_->hasDetectedFaces() || asking_rows_) return;
  asking_rows_ = true;
  QPointer<GprProjectDetailPage> self(this);
  // then is skipped if the prompt ends with an exception, so onFailed has to clear the flag as
  // well; otherwise the page would not ask again.
  runGprRowConnectCheckPrompt(this, controller_).then(this, [self] {
    if (self) self->asking_rows_ = false;
  }).onFailed(this, [self] {
    if (self) self->asking_rows_ = false;
  });
}

// Hands the menu both the project's controller and the export controller, and opens it at the
// export button.
void GprProjectDetailPage::showExportMenu() {
  if (!controller_ || controller_->isBusy()) return;
  GprExportRosterMenuActions actions;
  actions.detail = controller_;
  actions.exports = exports_;
  actions.openTransparentExport = gprTransparentRosterExportHook(exports_);
  openExportRosterMenu(export_, export_flyout_, actions);
}

// Exports the sheet that helps with naming, asking first whether it should hold all placed faces
// or just the unnamed ones.
void GprProjectDetailPage::exportAssistNaming() {
  if (!controller_ || controller_->isBusy()) return;
  QPointer<GprProjectDetailPage> self(this);
  // Copied into the continuation below, so it may run long after this function has returned; that
  // is why it tests the page and its controller again.
  auto run = [self](bool onlyUnnamed) {
    if (!self || !self->controller_) return;
    self->exports_->exportAssistNamingExcel(onlyUnnamed).then(self, [self](const std::optional<QString>& path) {
      // An empty path means there is no file to show, so nothing is revealed.
      if (self && path) ViewUtil::revealFile(*path);
    });
  };
  // With no face matched to an ID photo there is no scope to choose between, so the full export
  // starts without a question.
  if (!controller_->hasAnyIdImageMatchedToGroupFace()) {
    run(false);
    return;
  }
  GprScopeCounts counts;
  counts.all = exports_->assistNamingPlacedFaceCount();
  counts.narrow = exports_->assistNamingUnnamedPlacedFaceCount();
  // The narrower scope can be picked only when it would contain something: with 10 placed faces
  // and 0 unnamed it is offered as not selectable, with 3 unnamed it can be chosen.
  counts.narrowSelectable = counts.narrow > 0;
  showAssistNamingExportScopeDialog(this, counts).then(this, [run](std::optional<bool> onlyUnnamed) {
    // Tests the optional and not its value: empty means that no scope was chosen, while false is a
    // real answer asking for all faces.
    if (onlyUnnamed) run(*onlyUnnamed);
  });
}

// Toggles the row connection lines with Space. As an application filter it sees events for all
// widgets, so the cheap type test comes first, and the window and page-on-top tests leave keys
// alone while something else is in front.
bool GprProjectDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && controller_ && isActiveWindow() && PageKeys::pageOnTop(this)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Space in a text box types a space: the box the key goes to, or the
    // one with the focus.
    const auto typesText = [](const QObject* o) { return o && o->inherits("QLineEdit"); };
    const bool inText = typesText(watched) || typesText(QApplication::focusWidget());
    // Ignoring auto-repeat makes a held Space toggle once instead of flickering, and combinations
    // with a modifier are left for others.
    if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier && !inText &&
        !controller_->isBusy() && controller_->groupImage()) {
      controller_->setShowRowConnectLines(!controller_->showRowConnectLines());
      // Swallows the key, so a focused button is not pressed by the same Space.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The factory captures its arguments by copy, including the project passed by reference, so it
// does not depend on the caller's objects. The route it receives goes to the page, whose title bar
// uses it for closing.
QFuture<std::optional<QVariant>> openGprProjectDetailPage(QWidget* context, const GprProject& project,
                                                          QStringList initialPaths,
                                                          std::optional<GprDetailServices> services,
                                                          std::optional<GprRosterPickers> pickers) {
  return showProjectPageRoute(context, [project, initialPaths, services, pickers](DialogRoute* route) {
    return new GprProjectDetailPage(project, route, initialPaths, services, pickers);
  });
}

}  // namespace zv

#include "moc_gpr_project_detail_page.cpp"
