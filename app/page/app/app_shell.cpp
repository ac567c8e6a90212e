/*
 * Assembles the main shell once its window is prepared: the title bar on top, the navigation rail
 * and a stack of panes below. The state lives in AppController. Its `changed` signal runs
 * refresh(), which brings the stack, rail, avatar, badge, banner and float button in line with it,
 * while presses on the rail go back to the controller. The avatar's menu and the GPU tip lie above
 * the content, each with its own AppFlyoutController.
 */
#include "page/app/app_shell.h"

#include "page/component/project_pane/project_pane.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/app_controller/app_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window/app_view.h"
#include "service/tracking/error_hooks.h"
#include "page/app/app_nav_rail.h"
#include "page/app/gpu_teaching_tip.h"
#include "page/app/icon_hover_button.h"
#include "page/app/restoration_pages.h"
#include "page/app/shell_avatar.h"
#include "page/app/title_promo_button.h"
#include "page/app/user_menu.h"
#include "page/component/about/about_us_dialog.h"
#include "page/component/about/version_dialog.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/feedback/info_bar_page.h"
#include "page/component/about/app_logo.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/app/invite_codes_dialog.h"
#include "page/app/seed_user_badge.h"
#include "page/app/seed_user_float_button.h"
#include "page/app/seed_user_programme.h"
#include "page/component/settings/settings_dialog.h"
#include "page/component/settings/settings_dialog_panels.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/component/promo/title_bar_promotion_actions.h"
#include "page/component/promo/title_bar_promotion_ad_banner.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/promo/title_promos.h"
#include "service/api/backend_address.h"
#include "service/performance_settings.h"
#include "page/component/window/desktop_window.h"

namespace zv {

namespace {

// A function-local static exists from its first use, so a pane registered while other static
// objects are still being constructed finds the table ready.
QHash<int, PaneFactory>& paneFactories() {
  static QHash<int, PaneFactory> factories;
  return factories;
}

// The title only: the area's own pane replaces it once that area is built.
QWidget* titleOnlyPane(const QString& title) {
  auto* pane = new QWidget;
  auto* v = columnLayout(pane, {30, 24, 30, 24});
  auto* label = new QLabel(title, pane);
  label->setStyleSheet(QStringLiteral("color:white;font-size:20px;font-weight:600;"));
  v->addWidget(label);
  v->addStretch();
  return pane;
}

// Unreadable storage counts as the default (on), which shows no tip.
bool gpuPreferenceOn() {
  try {
    return PerformanceSettings::gpuPrefForLoad();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] GPU preference not readable:" << e.what();
    return true;
  }
}

// Works in global coordinates, so it serves the menu, a window of its own, as well as the avatar
// inside the shell. A null or hidden widget counts as not under the pointer.
bool pointerOver(const QWidget* w) {
  return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(QCursor::pos()));
}

// Leaving the avatar for the menu crosses a small gap; the menu stays for that long.
constexpr int kMenuLeaveGraceMs = 200;
// Pixels between the avatar's lower edge and the menu; kTipGap is the same for the tip, and also
// its distance from a help button.
constexpr int kMenuGap = 4;
constexpr int kTipGap = 8;

}  // namespace

// Reaches only shells whose content is built afterwards, since buildContent() reads the table
// once. A second factory for an index replaces the first.
void setPaneFactory(int paneIndex, PaneFactory factory) { paneFactories().insert(paneIndex, std::move(factory)); }

QString App::paneTitle(int paneIndex) {
  // In pane order, not rail order: 6 is 其他工具 and 7 is 穿帮修复. The 9 below is this array's length and
  // must agree with the 9 in buildContent() and refresh().
  static const char* titles[] = {"选片交付", "人脸分片", "合影名单", "最佳合照", "人像初修",
                                 "AI挑图",   "其他工具", "穿帮修复", "人像抠图"};
  return paneIndex >= 0 && paneIndex < 9 ? QString::fromUtf8(titles[paneIndex]) : QString();
}

// Leaves the shell with an empty column; the content follows in onWindowPrepared(). Until then
// panes_, nav_ and avatar_ are not there to use.
App::App(QWidget* parent, ShellWindowSetup windowSetup)
    : QWidget(parent), tip_controller_(new AppFlyoutController(this)), user_menu_controller_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("App"));
  columnLayout(this, {0, 0, 0, 0}, 0);
  QPointer<App> self(this);
  prepareShellWindow(this, windowSetup, [self](const QString& error) {
    if (self) self->onWindowPrepared(error);
  });
}

App::~App() {
  if (watching_keys_) qApp->removeEventFilter(this);
  // The controller is created without a parent, so the shell deletes it, but only while it is
  // still the current one. If it was deleted elsewhere, the guarded pointer reads as null.
  if (controller_ && AppController::current() == controller_) delete controller_.data();
}

void App::onWindowPrepared(const QString& error) {
  // A second callback would build the title bar and the panes twice.
  if (window_ready_) return;
  window_ready_ = true;
  buildContent();
  update();
  // Comes after buildContent() because the tip is placed under the avatar made there.
  scheduleGpuTip();
  // The shell is up either way; the failure goes where uncaught errors go.
  if (!error.isEmpty()) {
    qWarning().noquote() << "[App] window preparation:" << error;
    handleUncaughtError(QStringLiteral("window preparation failed: ") + error, QString());
  }
}

void App::buildContent() {
  controller_ = new AppController(AppControllerServices::process([] { return backendBaseUrl(); }));
  // Nothing started in the shell may keep the login page covered.
  connect(controller_, &AppController::loggingOut, this, [] { ViewUtilLoading::releaseAll(); });
  connect(controller_, &AppController::loginRequired, this, [this] {
    // The menu is a window of its own, so it is closed before a listener can put the login page in
    // the shell's place.
    user_menu_controller_->dismissIfOpen();
    emit loginRequired();
  });
  connect(controller_, &AppController::newerVersionFound, this, [this] {
    if (controller_ && controller_->version()) showVersionDialog(this, *controller_->version(), controller_->versionDetails());
  });
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(buildTitleBar());
  panes_ = new QStackedWidget;
  // Added in index order, so a pane's place in the stack equals its paneIndex. No factory, an
  // empty one and one that returns null all end in the title-only pane.
  for (int i = 0; i < 9; ++i) {
    auto it = paneFactories().constFind(i);
    QWidget* pane = it != paneFactories().constEnd() && *it ? (*it)() : nullptr;
    panes_->addWidget(pane ? pane : titleOnlyPane(paneTitle(i)));
    markAsPage(panes_->widget(i));
  }
  panes_->addWidget(new QWidget);  // any other index shows nothing
  nav_ = new CustomAppNavPane(panes_, this);
  column->addWidget(nav_, 1);
  // Connected only now because refresh() uses panes_ and nav_ without testing them.
  connect(controller_, &AppController::changed, this, &App::refresh);
  // Taking the filter off here serves Esc, a chosen entry and the hover timeout alike, so none of
  // them has to do it.
  connect(user_menu_controller_, &AppFlyoutController::closed, this, [this] {
    if (watching_keys_) qApp->removeEventFilter(this);
    watching_keys_ = false;
  });
  // Runs after the connections so that no signal sent from it is lost. The refresh() that follows
  // fills the shell even if onInit() reports no change.
  controller_->onInit();
  refresh();
}

QWidget* App::currentPane() const { return panes_ ? panes_->currentWidget() : nullptr; }

// Null before the content is built and for an entry that is not there.
NavRailButton* App::railButton(int entry) const { return nav_ ? nav_->buttons().value(entry) : nullptr; }

QWidget* App::buildLogo(QWidget* parent) {
  auto* logo = new QLabel(parent);
  logo->setObjectName(QStringLiteral("appLogo"));
  logo->setFixedSize(20, 20);
  logo->setPixmap(appLogo(20));
  return logo;
}

QWidget* App::buildTitleBar() {
  auto* leading = new QWidget;
  auto* lh = rowLayout(leading, {20, 0, 0, 0}, 5);
  auto* title = new QLabel(QStringLiteral("卓维克-AI实验室"), leading);
  title->setFont(theme::font(13, 500));
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  lh->addWidget(buildLogo(leading));
  lh->addWidget(title);
  // Kept so that refreshSeedBadge() can add the badge behind the title later.
  leading_ = lh;

  auto* trailing = new QWidget;
  auto* th = rowLayout(trailing, {0, 0, 0, 0}, 0);
  // An empty layout that holds the banner's place left of the promo buttons. refreshAdBanner()
  // fills and empties it without touching its neighbours.
  ad_slot_ = rowLayout(nullptr, {0, 0, 0, 0}, 0);
  th->addLayout(ad_slot_);
  album_promo_ = new TitlePromoButton(
      makeTitleAlbumPromo(), [] { onAlbumPromoClicked(); }, trailing);
  QPointer<App> self(this);
  service_promo_ = new TitlePromoButton(
      makeTitleServicePromo(),
      [self] {
        if (self) onServicePromoClicked(self->window());
      },
      trailing);
  th->addWidget(album_promo_, 0, Qt::AlignVCenter);
  th->addSpacing(12);
  th->addWidget(service_promo_, 0, Qt::AlignVCenter);
  th->addSpacing(40);

  help_ = new IconHoverButton(IconNames::bangzhuzhongxin, 20, QStringLiteral("#FFFFFF"), QStringLiteral("#CCCCCC"),
                              trailing);
  help_->setToolTip(QStringLiteral("帮助中心"));
  connect(help_, &QAbstractButton::clicked, this, [self] {
    if (self) ViewUtil::openHelperDocFromUi(self, QStringLiteral("0008"));
  });
  th->addWidget(help_, 0, Qt::AlignVCenter);
  th->addSpacing(12);
  th->addSpacing(20);
  avatar_ = new ShellAvatar(trailing);
  // Hovering opens the menu, and only with an account. The isOpen() test keeps a second entry from
  // building another menu over the open one.
  connect(avatar_, &ShellAvatar::entered, this, [this] {
    if (controller_ && controller_->photog() && !user_menu_controller_->isOpen()) showUserMenu();
  });
  connect(avatar_, &ShellAvatar::left, this, &App::dismissMenuSoonUnlessHovered);
  th->addWidget(avatar_, 0, Qt::AlignVCenter);
  th->addSpacing(20);
  return new TitleBar(leading, trailing, true, {}, this);
}

void App::refresh() {
  // A signal from a controller that is no longer the current one must not change the shell.
  if (!controller_ || AppController::current() != controller_) return;
  const int index = controller_->paneIndex();
  // Page 9 is the blank one added last: a paneIndex of -1 or 12 shows it.
  panes_->setCurrentIndex(index >= 0 && index < 9 ? index : 9);
  QPointer<App> self(this);
  AppNavRailActions actions;
  // A press only tells the controller; the stack moves when refresh() next reads paneIndex().
  actions.selectPane = [self](int pane) {
    if (self && self->controller_) self->controller_->changePaneIndex(pane);
  };
  actions.openFaceRestoration = [self] {
    if (!self) return;
    if (self->controller_) self->controller_->trackEnter(QStringLiteral("face_restoration"));
    openFaceRestorationPage(self);
  };
  actions.openSuperResolution = [self] {
    if (!self) return;
    if (self->controller_) self->controller_->trackEnter(QStringLiteral("super_resolution"));
    openSuperResolutionDialog(self);
  };
  nav_->setEntries(appNavRailEntries(index, actions));
  avatar_->setAccount(controller_->photog());
  refreshSeedBadge();
  refreshAdBanner();
  refreshSeedFloat();
}

void App::refreshSeedBadge() {
  const auto& p = controller_->photog();
  const bool visible = p && seedBadgeVisible(p->isAiSeed);
  const std::optional<qint64> day = visible ? p->displayAiSeedDay() : std::nullopt;
  // The badge gets its day in its constructor, so going from day 3 to day 4 deletes it and builds
  // a new one. With the same day the existing badge stays.
  if (seed_badge_box_ && (!visible || day != seed_badge_day_)) {
    delete seed_badge_box_;
    seed_badge_box_ = nullptr;
    seed_badge_ = nullptr;
  }
  if (visible && !seed_badge_box_) {
    // 3 pixels of its own after the group's 5.
    seed_badge_box_ = new QWidget(leading_->parentWidget());
    auto* box = rowLayout(seed_badge_box_, {3, 0, 0, 0});
    seed_badge_ = new SeedUserBadge(day, seed_badge_box_);
    box->addWidget(seed_badge_);
    leading_->addWidget(seed_badge_box_);
  }
  seed_badge_day_ = day;
}

void App::refreshAdBanner() {
  const auto& ad = controller_->advertisement();
  // An advertisement without an image counts as none and gives an empty key.
  const QStringList key =
      ad && !ad->imageUrl.isEmpty() ? QStringList{ad->title, ad->imageUrl, ad->jumpUrl} : QStringList();
  // Skips the rebuild when the same texts are already shown. The second test asks that a banner
  // exists exactly when the key is not empty: at the first run without an advertisement both keys
  // are empty, the banner is null, and nothing is done.
  if (key == ad_shown_ && (ad_banner_ != nullptr) == !key.isEmpty()) return;
  // Empties the slot of the banner and of the spacing after it. The spacing has no widget, and
  // deleting null does nothing.
  while (QLayoutItem* item = ad_slot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  ad_banner_ = nullptr;
  ad_shown_ = key;
  if (key.isEmpty()) return;
  ad_banner_ = new TitleBarPromotionAdBanner(ad->title, ad->imageUrl, ad->jumpUrl);
  ad_slot_->addWidget(ad_banner_);
  ad_slot_->addSpacing(20);
}

void App::refreshSeedFloat() {
  const auto& p = controller_->photog();
  const std::optional<qint64> isAiSeed = p ? std::optional<qint64>(p->isAiSeed) : std::nullopt;
  // The uses of *seedConfig() further down rest on this having answered true for that
  // configuration.
  if (!seedFloatButtonVisible(controller_->seedConfig(), isAiSeed)) {
    delete seed_float_;
    seed_float_ = nullptr;
    return;
  }
  const std::optional<qint64> id = p ? std::optional<qint64>(p->id) : std::nullopt;
  if (!seed_float_) {
    // The button's callbacks need just the controller, which can be deleted before the button, a
    // child of the shell.
    QPointer<AppController> c(controller_);
    seed_float_ = new SeedUserFloatButton(
        *controller_->seedConfig(), id, controller_->seedFloatCollapsed(),
        [c] {
          if (c) c->collapseSeedFloat();
        },
        [c] {
          if (c) c->expandSeedFloat();
        },
        this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    seed_float_->show();
  } else {
    seed_float_->setConfig(*controller_->seedConfig(), id);
    seed_float_->setCollapsed(controller_->seedFloatCollapsed());
  }
  placeSeedFloat();
}

// Keeps the button flush with the right edge and 20 pixels above the bottom: in a 1280 by 720
// shell a 60 by 200 button goes to x 1220, y 500. It is in no layout, so each change of either
// size must lead here, and raise() keeps it above the panes.
void App::placeSeedFloat() {
  if (!seed_float_) return;
  const QSize s = seed_float_->sizeHint();
  seed_float_->setGeometry(width() - s.width(), height() - 20 - s.height(), s.width(), s.height());
  seed_float_->raise();
}

// The float button changes its size while it folds.
bool App::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The button's updateGeometry() posts this event to its parent, the shell.
  if (event->type() == QEvent::LayoutRequest) placeSeedFloat();
  return handled;
}

void App::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSeedFloat();
  // The avatar moves with the window's right edge; the tip follows it.
  if (QWidget* tip = tip_controller_->openFlyout(); tip && avatar_) {
    // Waits one turn of the event loop, since the avatar has its new place only after the layouts
    // have run. The tip may be closed by then, so it is tested again.
    QTimer::singleShot(0, this, [this, tip = QPointer<QWidget>(tip)] {
      // gpuTipPosition() answers in global coordinates, while move() on a child takes the shell's
      // own.
      if (tip && avatar_) tip->move(mapFromGlobal(gpuTipPosition(tip)));
    });
  }
}

// Null while the menu is closed, so callers also use it to ask whether it is open.
QMenu* App::userMenu() const {
  if (!user_menu_controller_->isOpen()) return nullptr;
  return qobject_cast<QMenu*>(user_menu_controller_->openFlyout());
}

void App::showUserMenu() {
  if (!controller_ || !avatar_ || !controller_->photog()) return;
  AppFlyoutController* flyout = user_menu_controller_;
  QPointer<App> self(this);
  // Every entry closes the menu before it acts.
  auto closeThen = [self](std::function<void(App*)> act) -> std::function<void()> {
    return [self, act = std::move(act)] {
      if (!self) return;
      self->user_menu_controller_->dismissIfOpen();
      act(self);
    };
  };
  UserMenuActions actions;
  actions.openInviteCodes = closeThen([](App* app) { showInviteCodeDialog(app); });
  actions.openSettings = closeThen([](App* app) { showSettingsDialog(app); });
  actions.openOfficialSite = closeThen([](App*) { QDesktopServices::openUrl(QUrl(officialSiteUrl())); });
  actions.openAbout = closeThen([](App* app) { showAboutUsDialog(app); });
  actions.logout = closeThen([](App* app) {
    if (app->controller_) app->controller_->logout();
  });
  QMenu* menu = buildUserMenu(*controller_->photog(), controller_->inviteEnabled(), actions, this);
  // Not a pop-up window, so a click elsewhere leaves it open.
  menu->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  // Brings the menu's Leave events to eventFilter(), as the counterpart of the avatar's `left`
  // signal.
  menu->installEventFilter(this);
  const QSize size = menu->sizeHint();
  // Centred under the avatar: with an avatar 32 wide and a menu 200 wide, it starts 16 - 100 =
  // -84, that is 84 pixels left of the avatar's left edge.
  flyout->showFlyout(
      menu, avatar_->mapToGlobal(QPoint(avatar_->width() / 2 - size.width() / 2, avatar_->height() + kMenuGap)));
  if (!watching_keys_) {
    // The menu never takes the focus; Esc is caught on its way anywhere.
    qApp->installEventFilter(this);
    watching_keys_ = true;
  }
}

// After leaving the avatar or the menu: closes the menu unless the pointer
// is back over either once the grace time is up.
void App::dismissMenuSoonUnlessHovered() {
  QPointer<App> self(this);
  // A pointer that comes back does not cancel the timer; its position is read when the time is up,
  // and that alone decides.
  QTimer::singleShot(kMenuLeaveGraceMs, this, [self] {
    if (self) self->dismissMenuUnlessPointerOver();
  });
}

void App::dismissMenuUnlessPointerOver() {
  QMenu* menu = userMenu();
  if (!menu || pointerOver(menu) || pointerOver(avatar_)) return;
  user_menu_controller_->dismissIfOpen();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
  // While the menu is open this sees the events of the whole application, so the type is tested
  // before the cast. The Esc is swallowed and does not also reach the focused widget.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && userMenu()) {
    user_menu_controller_->dismissIfOpen();
    return true;
  }
  // The filters on the menu and on the application can both report one Leave. The second timer
  // then repeats the test or finds no menu.
  if (event->type() == QEvent::Leave && watched == userMenu()) dismissMenuSoonUnlessHovered();
  return QWidget::eventFilter(watched, event);
}

void App::runAfterNextFrame(std::function<void()> callback) {
  // The nearest AppView above the shell runs the callback; the return keeps it from being queued a
  // second time below.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<AppView*>(w)) return view->runAfterNextFrame(std::move(callback));
  }
  // Outside the application view (tests): after the pending paint events.
  QTimer::singleShot(0, this, std::move(callback));
}

void App::scheduleGpuTip() {
  // The tip is for a switched-off GPU preference only.
  if (gpuPreferenceOn()) return;
  QPointer<App> self(this);
  runAfterNextFrame([self] {
    if (self && !self->gpu_tip_shown_) self->showGpuTip();
  });
}

void App::showGpuTip() {
  if (gpu_tip_shown_ || !window_ready_ || !avatar_) return;
  // Asked again because the preference may have been switched on while the frame was awaited.
  if (gpuPreferenceOn()) return;
  // Set before the tip is shown and not cleared on closing, so a dismissed tip does not come back.
  gpu_tip_shown_ = true;
  QPointer<AppFlyoutController> tips(tip_controller_);
  // A child of the shell: dialogs opened later cover it, and it moves with the window.
  auto* tip = new GpuTeachingTip(
      [tips] {
        if (tips) tips->dismissIfOpen();
      },
      this);
  // gpuTipPosition() reads the tip's width and height, which must be final first.
  tip->adjustSize();
  tip_controller_->showFlyout(tip, gpuTipPosition(tip));
}

QPoint App::gpuTipPosition(const QWidget* tip) const {
  QPoint at = avatar_->mapToGlobal(QPoint(avatar_->width() / 2 - tip->width() / 2, avatar_->height() + kTipGap));
  // Below the avatar it would hide the pane's tutorial button: it moves to
  // that button's left instead, still just below the avatar.
  for (const QWidget* help : findChildren<QWidget*>(QString::fromLatin1(kPaneHelpButtonName))) {
    // The panes behind the current one have help buttons too; those do not count.
    if (!help->isVisible()) continue;
    const QRect button(help->mapToGlobal(QPoint(0, 0)), help->size());
    // With a button at x 1000 and a tip 260 wide, the tip moves to 1000 - 8 - 260 = 732. Its
    // height on the screen stays.
    if (QRect(at, tip->size()).intersects(button)) at.setX(button.left() - kTipGap - tip->width());
  }
  return at;
}

// Also paints the shell before onWindowPrepared(), when it has no content and would otherwise show
// the default background.
void App::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x10, 0x10, 0x12));
}

}  // namespace zv

#include "moc_app_shell.cpp"
