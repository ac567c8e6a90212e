/*
 * Puts a project's page together: it creates the controller, registers it under a tag and builds
 * the title bar and the photo grid, which find it by that tag. User actions go from the title bar
 * to the controller; the controller's change signal comes back and makes each part read the whole
 * state again. Notices and loading messages go through the page, which turns them into info bars
 * and one overlay. The registration has to come before the title bar and grid are built, since
 * they connect to the controller in their constructors.
 */
#include "page/smart_pick/sp_project_detail_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>

#include "constants/theme.h"
#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/my_drop_down_button.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/smart_pick/sp_detection_settings_dialog.h"
#include "page/smart_pick/sp_list_display_flyout.h"
#include "page/smart_pick/sp_photo_cell.h"

namespace zv {

namespace {

// Sets the order of the entries in the filter menu; a kind left out here cannot be chosen there.
constexpr SpPhotoFilterKind kSpFilterKinds[] = {SpPhotoFilterKind::all,          SpPhotoFilterKind::closedEye,
                                                SpPhotoFilterKind::blur,         SpPhotoFilterKind::overexposure,
                                                SpPhotoFilterKind::underexposure, SpPhotoFilterKind::duplicate};

// There is no default case, so a compiler can warn when a new severity is not handled. Info leaves
// the switch and takes the final return.
InfoBarSeverity spSeverityOf(SpNotice::Severity s) {
  switch (s) {
    case SpNotice::Severity::Success: return InfoBarSeverity::success;
    case SpNotice::Severity::Warning: return InfoBarSeverity::warning;
    case SpNotice::Severity::Error: return InfoBarSeverity::error;
    case SpNotice::Severity::Info: break;
  }
  return InfoBarSeverity::information;
}

QPushButton* spIconButton(const QString& glyph, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(glyph, parent);
  b->setObjectName(name);
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;border-radius:4px;"
                                  "font-size:15px;}QPushButton:hover{background:rgba(255,255,255,0.14);}"));
  return b;
}

// Returns HTML, so a label that shows it must use rich text, as the summary label does.
QString spGreen(int n) { return QStringLiteral("<span style=\"color:#00E64B\">%1</span>").arg(n); }

}  // namespace

// The enum value is the index into the table, without a bounds check: the labels must follow the
// numeric order of the kinds, and a new kind needs a label here.
QString spFilterLabel(SpPhotoFilterKind kind, int count) {
  static const char16_t* const labels[] = {u"全部", u"闭眼", u"模糊", u"过曝", u"欠曝", u"重复"};
  return QString::fromUtf16(labels[int(kind)]) + QStringLiteral(" (%1)").arg(count);
}

// The argument n is the number of photos and done matters just while a pick runs: 3 of 20 gives
// "正在分析（3 / 20）".
QString spSessionSummary(const SpProject& project, int n, int done) {
  switch (project.pickSessionState) {
    case SpPickSessionState::notStarted: return spGreen(n) + QStringLiteral(" 张照片");
    case SpPickSessionState::running: return QStringLiteral("正在分析（%1 / %2）").arg(done).arg(n);
    case SpPickSessionState::completed:
      return spGreen(n) + QStringLiteral(" 张照片，共 ") + spGreen(project.normalPhotoCount) + QStringLiteral(" 张正常");
  }
  return {};
}

// Builds every control once; rebuild() later shows, hides and relabels them to fit the pick state.
SpProjectDetailTitleBar::SpProjectDetailTitleBar(QString tag, SpExportFolderPickers exportPickers, DialogRoute* route,
                                                 QWidget* parent)
    : QWidget(parent), tag_(std::move(tag)), export_pickers_(std::move(exportPickers)), flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("spDetailTitleBar"));
  setFixedHeight(44);
  auto* leading = new QWidget;
  auto* lead = rowLayout(leading, {20, 0, 0, 0}, 10);
  name_ = new QLabel(leading);
  name_->setObjectName(QStringLiteral("spDetailName"));
  name_->setFont(theme::font(14, 500));
  name_->setStyleSheet(QStringLiteral("color:white;"));
  name_->setMaximumWidth(260);
  lead->addWidget(name_);
  // The line, the caption and the drop-down share one parent, so a single setVisible() hides them
  // together.
  filter_row_ = new QWidget(leading);
  auto* fr = rowLayout(filter_row_, {0, 0, 0, 0}, 8);
  auto* line = new QWidget(filter_row_);
  line->setFixedSize(1, 16);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.15);"));
  fr->addWidget(line);
  auto* label = new QLabel(QStringLiteral("筛选"), filter_row_);
  label->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  fr->addWidget(label);
  // Cleared before the button exists, not after, so that a face built during the button's
  // construction is not lost. rebuild() checks for null because the face may not have been built
  // yet.
  filter_face_ = nullptr;
  filter_ = new MyDropDownButton(
      [this](QWidget* context, std::function<void()> open) -> QWidget* {
        auto* face = new QPushButton(context);
        face->setObjectName(QStringLiteral("spFilterFace"));
        face->setFixedSize(100, 28);
        face->setCursor(Qt::PointingHandCursor);
        face->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                                           "border-radius:4px;text-align:left;padding-left:8px;}"));
        QObject::connect(face, &QPushButton::clicked, face, [open] { open(); });
        filter_face_ = new QLabel(face);
        // The label covers most of the button; without this it would take the clicks meant for the
        // button.
        filter_face_->setAttribute(Qt::WA_TransparentForMouseEvents);
        filter_face_->setGeometry(8, 0, 90, 28);
        filter_face_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
        return face;
      },
      {}, filter_row_);
  filter_->setObjectName(QStringLiteral("spFilterDropDown"));
  fr->addWidget(filter_);
  lead->addWidget(filter_row_);

  auto* trailing = new QWidget;
  auto* trail = rowLayout(trailing, {0, 0, 10, 0}, 10);
  // Holds the divider too, so no stray line remains when the two buttons are hidden.
  settings_group_ = new QWidget(trailing);
  auto* sg = rowLayout(settings_group_, {0, 0, 0, 0}, 10);
  display_ = spIconButton(QStringLiteral("▦"), QStringLiteral("spDisplayButton"), settings_group_);
  display_->setToolTip(QStringLiteral("缩略图与布局"));
  settings_ = spIconButton(QStringLiteral("⚙"), QStringLiteral("spSettingsButton"), settings_group_);
  sg->addWidget(display_);
  sg->addWidget(settings_);
  auto* divider = new QWidget(settings_group_);
  divider->setFixedSize(1, 18);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.15);"));
  sg->addWidget(divider);
  trail->addWidget(settings_group_);
  ring_ = new ProgressRing(14, 2, trailing);
  trail->addWidget(ring_);
  summary_ = new QLabel(trailing);
  summary_->setObjectName(QStringLiteral("spSessionSummary"));
  summary_->setTextFormat(Qt::RichText);
  summary_->setStyleSheet(QStringLiteral("color:white;"));
  trail->addWidget(summary_);
  reanalyze_ = makeStandardButton(QStringLiteral("重新分析"), trailing);
  reanalyze_->setObjectName(QStringLiteral("spReanalyzeButton"));
  trail->addWidget(reanalyze_);
  session_ = makeFilledButton(QStringLiteral("开始AI挑图"), trailing);
  session_->setObjectName(QStringLiteral("spSessionButton"));
  // Keeps the normal look of the button, because rebuild() replaces it with a red one during a
  // pick and has to restore it afterwards.
  start_look_ = session_->styleSheet();
  trail->addWidget(session_);
  export_ = makeFilledButton(QStringLiteral("导出照片"), trailing);
  export_->setObjectName(QStringLiteral("spExportButton"));
  trail->addWidget(export_);

  // The route can be gone or already closing when the bar's callback runs, so both are checked
  // before it is popped.
  QPointer<DialogRoute> r(route);
  auto* bar = new TitleBar(leading, trailing, false, [r] {
    if (r && !r->isPopped()) r->pop();
  }, this);
  auto* v = columnLayout(this, {0, 0, 0, 0});
  v->addWidget(bar);

  CustomSliderConfig slider;
  slider.showValue = false;
  slider.defaultValue = 0.5;
  slider.value = 0.5;
  // A child of the title bar outside any layout, so that it stays in the middle whatever the
  // widths on either side; resizeEvent() places it.
  slider_ = new CustomSlider(slider, this);
  slider_->setObjectName(QStringLiteral("spThumbSlider"));
  slider_->setFixedSize(132, 20);
  slider_->setToolTip(QStringLiteral("缩略图大小（左多列 / 右少列）"));

  // Both buttons send their events through eventFilter(), which handles their tooltips.
  display_->installEventFilter(this);
  settings_->installEventFilter(this);
  connect(display_, &QPushButton::clicked, this, &SpProjectDetailTitleBar::openDisplayFlyout);
  connect(settings_, &QPushButton::clicked, this, &SpProjectDetailTitleBar::openDetectionSettings);
  connect(session_, &QPushButton::clicked, this, &SpProjectDetailTitleBar::onSessionButton);
  connect(reanalyze_, &QPushButton::clicked, this, &SpProjectDetailTitleBar::askReanalyze);
  connect(export_, &QPushButton::clicked, this, &SpProjectDetailTitleBar::openExportDialog);
  if (SpProjectDetailController* c = controller()) {
    connect(c, &SpProjectDetailController::changed, this, &SpProjectDetailTitleBar::rebuild);
  }
  // Fills the controls from the present state, as the next change signal may be some time away.
  rebuild();
}

SpProjectDetailController* SpProjectDetailTitleBar::controller() const { return spDetailControllers().find(tag_); }

// Shows the tooltip as soon as the pointer enters, 4 below the button, instead of after the usual
// delay.
bool SpProjectDetailTitleBar::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button && (button == display_ || button == settings_)) {
    if (event->type() == QEvent::Enter) {
      QToolTip::showText(button->mapToGlobal(QPoint(0, button->height() + 4)), button->toolTip(), button);
    } else if (event->type() == QEvent::Leave) {
      QToolTip::hideText();
    } else if (event->type() == QEvent::ToolTip) {
      // Swallowing this event stops the button from opening its own tooltip a second time.
      return true;  // already shown on entering
    }
  }
  return QWidget::eventFilter(watched, event);
}

// A width of 1000 puts the slider at x = (1000 - 132) / 2 = 434 and, in the bar's height of 44, at
// y = 12. Raising it keeps it above the bar, which fills the same area.
void SpProjectDetailTitleBar::resizeEvent(QResizeEvent*) {
  slider_->move((width() - slider_->width()) / 2, (height() - slider_->height()) / 2);
  slider_->raise();
}

// Derives every visible state from the controller and keeps none of its own, so it can run at any
// time and any number of times.
void SpProjectDetailTitleBar::rebuild() {
  SpProjectDetailController* c = controller();
  if (!c) return;
  const SpProject& p = c->project();
  // Shortens the full name from the project, not the label's present text, which may already be
  // cut.
  name_->setText(name_->fontMetrics().elidedText(p.name, Qt::ElideRight, name_->maximumWidth()));
  const int n = int(c->images().size());
  const bool has = n > 0;
  const SpPickSessionState state = p.pickSessionState;
  // Marks set by hand make the filter useful before any pick has run; once a pick has started, the
  // filter stays even if nothing is marked.
  filter_row_->setVisible(has && (std::any_of(c->images().cbegin(), c->images().cend(), spIsMarked) || state != SpPickSessionState::notStarted));
  QList<MenuEntry> items;
  // The menu entries and the slider callback outlive this call, so they hold a guarded pointer and
  // do nothing once the controller is gone.
  QPointer<SpProjectDetailController> guarded(c);
  for (SpPhotoFilterKind k : kSpFilterKinds) {
    items << MenuEntry::item(
        spFilterLabel(k, c->filterPhotoCount(k)),
        [guarded, k] {
          if (guarded) guarded->setFilterKind(k);
        },
        k == c->filterKind());
  }
  filter_->setItems(items);
  if (filter_face_) filter_face_->setText(spFilterLabel(c->filterKind(), c->filterPhotoCount(c->filterKind())));
  settings_group_->setVisible(has);
  settings_->setToolTip(state == SpPickSessionState::running ? QStringLiteral("挑图进行中，请先停止挑图后再修改检测设置")
                                                             : QStringLiteral("检测设置"));
  slider_->setVisible(has);
  // Starts from the present configuration, so settings made in the constructor, such as the hidden
  // value, are kept while the position and the callback are replaced.
  CustomSliderConfig slider = slider_->config();
  slider.value = c->gridThumbnailSliderT();
  slider.onChanged = [guarded](double t) {
    if (guarded) guarded->setGridThumbnailFromSliderT(t);
  };
  slider_->setConfig(slider);
  summary_->setVisible(has);
  summary_->setText(spSessionSummary(p, n, c->pickDoneCount()));
  ring_->setVisible(has && state == SpPickSessionState::running);
  // A completed pick offers a new analysis and the export; before and during a pick the session
  // button takes their place.
  reanalyze_->setVisible(has && state == SpPickSessionState::completed);
  export_->setVisible(has && state == SpPickSessionState::completed);
  session_->setVisible(has && state != SpPickSessionState::completed);
  // One button starts and stops the pick. onSessionButton() decides by the same state, so label
  // and action have to change together.
  if (state == SpPickSessionState::running) {
    session_->setText(QStringLiteral("停止挑图"));
    session_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#E53935;border:none;border-radius:4px;"
                                           "padding:0 14px;min-height:30px;}QPushButton:pressed{background:#C62828;}"));
  } else {
    session_->setText(QStringLiteral("开始AI挑图"));
    session_->setStyleSheet(start_look_);
  }
}

void SpProjectDetailTitleBar::onSessionButton() {
  SpProjectDetailController* c = controller();
  if (!c) return;
  // Reads the state at the moment of the click, not from the label, so the action fits the pick as
  // it is now.
  if (c->project().pickSessionState == SpPickSessionState::running) {
    c->stopSmartPick();
  } else {
    c->startSmartPick();
  }
}

// A new analysis clears marks set by hand as well, hence the question first. The controller is
// looked up again on confirmation, as it may have gone while the dialog was open.
void SpProjectDetailTitleBar::askReanalyze() {
  QPointer<SpProjectDetailTitleBar> self(this);
  ConfirmDialogOptions question;
  question.content = QStringLiteral("将清除本项目中所有照片的问题标记（含手工与 AI），并重新开始挑图分析。是否继续？");
  question.cancelText = QStringLiteral("取消");
  question.confirmText = QStringLiteral("确定");
  question.maxWidth = 368;
  showConfirmDialog(
      this,
      [self] {
        if (!self) return;
        if (SpProjectDetailController* c = self->controller()) c->reanalyzeSmartPick();
      },
      QStringLiteral("重新分析"), question);
}

void SpProjectDetailTitleBar::openDetectionSettings() {
  SpProjectDetailController* c = controller();
  if (!c) return;
  // The button stays enabled during a pick, and a click explains why the settings cannot be
  // opened.
  if (c->project().pickSessionState == SpPickSessionState::running) {
    ViewUtil::showInfoBar({.content = QStringLiteral("请先停止挑图后再修改检测设置"),
                           .title = QStringLiteral("检测设置"),
                           .severity = InfoBarSeverity::information,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  showSpProjectDetectionSettingsDialog(this, c->project().settings(), tag_);
}

void SpProjectDetailTitleBar::openExportDialog() {
  SpProjectDetailController* c = controller();
  if (!c) return;
  QPointer<SpProjectDetailController> guarded(c);
  // Passes all photos of the project, not just those of the current filter; the callback receives
  // the list to export from the dialog.
  showSpExportPhotosDialog(
      this, c->images(),
      [guarded](QList<SpImage> photos, QString destination, bool withCompanions, QString companion) -> QFuture<void> {
        // Without a controller the dialog still gets a finished future, so it is not left waiting.
        if (!guarded) return QtFuture::makeReadyFuture();
        // The arguments are in a different order from the callback's: the destination and the
        // companion switch come before the photos.
        return guarded->exportPhotosWithOptions(destination, withCompanions, photos, companion);
      },
      export_pickers_);
}

void SpProjectDetailTitleBar::openDisplayFlyout() { showSpListDisplayFlyout(flyout_, display_, tag_); }

SmartPickProjectDetailPage::SmartPickProjectDetailPage(SpProject project, DialogRoute* route,
                                                       SpDetailPageServices services)
    // Built inside its route: a page moved in afterwards has its styles
    // and fonts resolved a second time.
    : QWidget(route), tag_(SpProjectDetailController::tagFor(project.id)) {
  setObjectName(QStringLiteral("spProjectDetailPage"));
  setProperty("zvPlacesItself", true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#spProjectDetailPage{background:#101012;}"));
  QPointer<SmartPickProjectDetailPage> self(this);
  // The caller's services are copied and may be absent. isShown is replaced in either case, so the
  // controller asks this page about its visibility.
  SpDetailServices detail = services.controller ? *services.controller : SpDetailServices{};
  detail.isShown = [self] { return !self.isNull() && self->isVisible(); };
  controller_ = new SpProjectDetailController(project, detail);
  connect(controller_, &SpProjectDetailController::notice, this, [self](const SpNotice& n) {
    if (!self) return;
    // Empty content becomes no content at all. A notice that stays passes -1 seconds; the others
    // pass no duration and leave it to the info bar.
    ViewUtil::showInfoBar({.content = n.content.isEmpty() ? std::nullopt : std::optional(n.content),
                           .title = n.title,
                           .severity = spSeverityOf(n.severity),
                           .seconds = n.stays ? std::optional(-1) : std::nullopt,
                           .context = QPointer<QWidget>(self.data()),
                           .details = n.details});
  });
  // One overlay per import or export; its cancel stops the one running.
  auto held = std::make_shared<bool>(false);
  QPointer<SpProjectDetailController> c(controller_);
  connect(controller_, &SpProjectDetailController::loadingMessage, this, [held, c](const QString& message) {
    // While the overlay is up, further messages just change its text. A second acquire would not
    // be matched by the single release below.
    if (*held) return ViewUtilLoading::setMessage(message);
    *held = true;
    // Only the first message decides what the cancel button stops, so the first message of an
    // export must begin with this prefix; anything else is cancelled as an import.
    const bool exporting = message.startsWith(QStringLiteral("正在导出"));
    ViewUtilLoading::acquire(message, std::nullopt, [c, exporting] {
      if (!c) return;
      if (exporting) c->cancelExport();
      else c->cancelImport();
    });
  });
  connect(controller_, &SpProjectDetailController::loadingEnded, this, [held] {
    // An end without a message before it is ignored, so release() is called just for an overlay
    // this page has acquired.
    if (!*held) return;
    *held = false;
    ViewUtilLoading::release();
  });
  // Must stay above the title bar and the grid: each looks the controller up once in its
  // constructor to connect, and would miss every later change if it found none.
  spDetailControllers().put(tag_, controller_);

  auto* v = columnLayout(this, {0, 0, 0, 0}, 0);
  title_ = new SpProjectDetailTitleBar(tag_, services.exportPickers, route, this);
  v->addWidget(title_);
  // Index 0 is the progress ring and 1 the grid; refresh() and showsLoading() rely on this order.
  body_ = new QStackedWidget(this);
  body_->addWidget(progressRingPage(body_));
  grid_ = new SpProjectPhotoGrid(tag_, services.importPickers, body_);
  body_->addWidget(grid_);
  v->addWidget(body_, 1);
  // Connected after the title bar and the grid, so with direct delivery they have taken in a
  // change before the page switches from the ring to the grid.
  connect(controller_, &SpProjectDetailController::changed, this, &SmartPickProjectDetailPage::refresh);
  refresh();
}

SmartPickProjectDetailPage::~SmartPickProjectDetailPage() {
  // The same project may have been registered again under this tag by a newer page; comparing the
  // pointers keeps this page from removing that entry.
  if (controller_ && spDetailControllers().find(tag_) == controller_) spDetailControllers().remove(tag_);
}

bool SmartPickProjectDetailPage::showsLoading() const { return body_->currentIndex() == 0; }

// Runs on each change, so the ring returns if the controller starts loading again.
void SmartPickProjectDetailPage::refresh() {
  if (!controller_) return;
  body_->setCurrentIndex(controller_->isLoading() ? 0 : 1);
}

QFuture<std::optional<QVariant>> openSmartPickProjectDetailPage(QWidget* context, const SpProject& project,
                                                                SpDetailPageServices services) {
  // Project and services are captured by value, so the builder does not depend on the caller's
  // objects. The page gets the route as its parent and for its close button.
  return showProjectPageRoute(context, [project, services](DialogRoute* route) {
    return new SmartPickProjectDetailPage(project, route, services);
  });
}

}  // namespace zv

#include "moc_sp_project_detail_page.cpp"
