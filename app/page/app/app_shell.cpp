#include "page/app/app_shell.h"

#include "controller/app_controller/app_controller.h"
#include "main/app_main.h"
#include "page/app/title_promo_pill.h"
#include "page/component/common/invite_codes_dialog.h"
#include "page/component/common/seed_user_badge.h"
#include "page/component/common/seed_user_float_button.h"
#include "page/component/common/seed_user_programme.h"
#include "page/component/common/title_bar_promotion_actions.h"
#include "page/component/common/title_bar_promotion_ad_banner.h"
#include "page/component/common/settings_dialog.h"
#include "page/component/common/settings_dialog_panels.h"
#include "page/component/common/title_bar.h"
#include "page/component/feedback/view_util.h"
#include "routes/app_routes.h"
#include "routes/my_app.h"
#include "routes/route_pages.h"
#include "service/api/backend_address.h"
#include "service/tracking/tracking_service.h"
#include "utils/desktop_window.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zv {

namespace {

QHash<int, PaneFactory>& paneFactories() {
  static QHash<int, PaneFactory> factories;
  return factories;
}

struct RailEntry {
  const char* label;
  int pane;  // -1: face restoration page, -2: super-resolution dialog, -3: divider
  bool hot = false;
};

const RailEntry kRail[] = {{"选片交付", 0},  {"", -3},         {"人脸分片", 1}, {"合影名单", 2},
                           {"最佳合照", 3, true}, {"", -3},     {"人像初修", 4}, {"AI挑图", 5},
                           {"穿帮修复", 7},  {"人像抠图", 8},  {"", -3},         {"人脸超清", -1},
                           {"图像超分", -2}, {"", -3},         {"其他工具", 6}};

// The title only: the area's own pane replaces it once that area is built.
QWidget* titleOnlyPane(const QString& title) {
  auto* pane = new QWidget;
  auto* v = new QVBoxLayout(pane);
  v->setContentsMargins(30, 24, 30, 24);
  auto* label = new QLabel(title, pane);
  label->setStyleSheet(QStringLiteral("color:white;font-size:20px;font-weight:600;"));
  v->addWidget(label);
  v->addStretch();
  return pane;
}

void showLoginRoute() {
  try {
    DesktopWindow::applyLogin();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] login window size:" << e.what();
  }
  if (MyApp* app = rootApp()) app->replaceAll(QString::fromLatin1(routes::kLogin));
}

const RoutePageRegistrar kMainRoute(routes::kMain, [] { return new App; });

}  // namespace

void setPaneFactory(int paneIndex, PaneFactory factory) { paneFactories().insert(paneIndex, std::move(factory)); }

QString App::paneTitle(int paneIndex) {
  static const char* titles[] = {"选片交付", "人脸分片", "合影名单", "最佳合照", "人像初修",
                                 "AI挑图",   "其他工具", "穿帮修复", "人像抠图"};
  return paneIndex >= 0 && paneIndex < 9 ? QString::fromUtf8(titles[paneIndex]) : QString();
}

App::App(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("App"));
  controller_ = new AppController([] { return backendBaseUrl(); }, [] { showLoginRoute(); });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(buildTitleBar());
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildRail());
  panes_ = new QStackedWidget(this);
  for (int i = 0; i < 9; ++i) {
    auto it = paneFactories().constFind(i);
    QWidget* pane = it != paneFactories().constEnd() ? (*it)() : nullptr;
    panes_->addWidget(pane ? pane : titleOnlyPane(paneTitle(i)));
  }
  body->addWidget(panes_, 1);
  v->addLayout(body, 1);
  connect(controller_, &AppController::changed, this, &App::refresh);
  controller_->setContext(this);
  controller_->onInit();
  refresh();
}

App::~App() {
  if (controller_ && AppController::current() == controller_) delete controller_;
}

QWidget* App::currentPane() const { return panes_->currentWidget(); }
QToolButton* App::railButton(int entry) const { return rail_.value(entry); }

QWidget* App::buildTitleBar() {
  auto* leading = new QWidget;
  auto* lh = new QHBoxLayout(leading);
  lh->setContentsMargins(20, 0, 0, 0);
  lh->setSpacing(5);
  auto* logo = new QLabel(leading);
  logo->setFixedSize(20, 20);
  logo->setStyleSheet(QStringLiteral("background:#00E64B;border-radius:4px;"));
  auto* title = new QLabel(QStringLiteral("卓维克-AI实验室"), leading);
  title->setStyleSheet(QStringLiteral("color:white;font-weight:500;font-size:13px;"));
  lh->addWidget(logo);
  lh->addWidget(title);
  leading_ = lh;

  auto* trailing = new QWidget;
  auto* th = new QHBoxLayout(trailing);
  th->setContentsMargins(0, 0, 20, 0);
  th->setSpacing(12);
  auto* help = new QToolButton(trailing);
  help->setText(QStringLiteral("?"));
  help->setToolTip(QStringLiteral("帮助中心"));
  help->setStyleSheet(QStringLiteral("QToolButton{color:#CCCCCC;border:none;font-size:15px;}QToolButton:hover{color:#FFFFFF;}"));
  account_label_ = new QLabel(trailing);
  account_label_->setStyleSheet(QStringLiteral("color:#CCCCCC;font-size:12px;"));
  avatar_ = new QToolButton(trailing);
  avatar_->setFixedSize(24, 24);
  avatar_->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.1);border-radius:12px;border:none;color:white;}"));
  connect(avatar_, &QToolButton::clicked, this, &App::showUserMenu);
  ad_slot_ = new QHBoxLayout;
  ad_slot_->setContentsMargins(0, 0, 0, 0);
  ad_slot_->setSpacing(0);
  th->addLayout(ad_slot_);
  album_promo_ = new TitlePromoPill(albumPromoContent(), QColor(0xC8, 0xF3, 0x1D), false, [] { onAlbumPromoClicked(); },
                                    trailing);
  service_promo_ = new TitlePromoPill(servicePromoContent(), QColor(0x00, 0xE6, 0x4B), true,
                                      [this] { onServicePromoClicked(window()); }, trailing);
  th->addWidget(album_promo_);
  th->addSpacing(12 - th->spacing());
  th->addWidget(service_promo_);
  th->addSpacing(40 - th->spacing());
  th->addWidget(help);
  th->addSpacing(8);
  th->addWidget(account_label_);
  th->addWidget(avatar_);
  return new TitleBar(leading, trailing, true, {}, this);
}

QWidget* App::buildRail() {
  auto* rail = new QWidget(this);
  rail->setFixedWidth(88);
  rail->setStyleSheet(QStringLiteral("background:#151517;"));
  auto* v = new QVBoxLayout(rail);
  v->setContentsMargins(10, 6, 10, 10);
  v->setSpacing(8);
  for (const RailEntry& e : kRail) {
    if (e.pane == -3) {
      auto* line = new QFrame(rail);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 transparent,"
                                         "stop:0.5 #3A3A3E,stop:1 transparent);"));
      v->addWidget(line);
      continue;
    }
    auto* b = new QToolButton(rail);
    b->setText(QString::fromUtf8(e.label) + (e.hot ? QStringLiteral("\nHOT") : QString()));
    b->setFixedSize(64, 56);
    b->setCursor(Qt::PointingHandCursor);
    const int pane = e.pane;
    connect(b, &QToolButton::clicked, this, [this, pane] {
      if (pane >= 0) {
        controller_->changePaneIndex(pane);
      } else if (pane == -1) {
        AppController::trackEnter(QStringLiteral("face_restoration"));
        InfoBarOptions o;
        o.content = QStringLiteral("人脸超清");
        o.severity = InfoBarSeverity::information;
        o.context = QPointer<QWidget>(this);
        ViewUtil::showInfoBar(o);
      } else {
        AppController::trackEnter(QStringLiteral("super_resolution"));
        InfoBarOptions o;
        o.content = QStringLiteral("图像超分");
        o.severity = InfoBarSeverity::information;
        o.context = QPointer<QWidget>(this);
        ViewUtil::showInfoBar(o);
      }
    });
    rail_ << b;
    rail_panes_ << pane;
    v->addWidget(b, 0, Qt::AlignHCenter);
  }
  v->addStretch();
  return rail;
}

void App::refresh() {
  if (!AppController::current() || AppController::current() != controller_) return;
  panes_->setCurrentIndex(controller_->paneIndex());
  for (int i = 0; i < rail_.size(); ++i) {
    const bool selected = rail_panes_[i] == controller_->paneIndex();
    rail_[i]->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:4px;font-size:11px;color:%1;background:%2;}"
                                           "QToolButton:hover{background:#2A2A2E;}")
                                .arg(selected ? QStringLiteral("#00E64B") : QStringLiteral("#DDDDDD"),
                                     selected ? QStringLiteral("#232326") : QStringLiteral("transparent")));
  }
  const auto& p = controller_->photog();
  account_label_->setText(p ? (p->staff ? p->staff->nickname : p->nickname) : QString());
  avatar_->setText(p ? (p->staff ? p->staff->nickname : p->nickname).left(1) : QString());
  refreshSeedBadge();
  refreshAdBanner();
  refreshSeedFloat();
}

void App::refreshSeedBadge() {
  const auto& p = controller_->photog();
  const bool visible = p && seedBadgeVisible(p->isAiSeed);
  const std::optional<qint64> day = visible ? p->displayAiSeedDay() : std::nullopt;
  if (seed_badge_ && (!visible || day != seed_badge_day_)) {
    delete seed_badge_;
    seed_badge_ = nullptr;
  }
  if (visible && !seed_badge_) {
    seed_badge_ = new SeedUserBadge(day, leading_->parentWidget());
    leading_->addWidget(seed_badge_);
  }
  seed_badge_day_ = day;
}

void App::refreshAdBanner() {
  const auto& ad = controller_->advertisement();
  const QStringList key = ad && !ad->imageUrl.isEmpty() ? QStringList{ad->title, ad->imageUrl, ad->jumpUrl} : QStringList();
  if (key == ad_shown_ && (ad_banner_ != nullptr) == !key.isEmpty()) return;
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
  if (!seedFloatButtonVisible(controller_->seedConfig(), isAiSeed)) {
    delete seed_float_;
    seed_float_ = nullptr;
    return;
  }
  const std::optional<qint64> id = p ? std::optional<qint64>(p->id) : std::nullopt;
  if (!seed_float_) {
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
    seed_float_->show();
  } else {
    seed_float_->setConfig(*controller_->seedConfig(), id);
    seed_float_->setCollapsed(controller_->seedFloatCollapsed());
  }
  placeSeedFloat();
}

void App::placeSeedFloat() {
  if (!seed_float_) return;
  const QSize s = seed_float_->sizeHint();
  seed_float_->setGeometry(width() - s.width(), height() - 20 - s.height(), s.width(), s.height());
  seed_float_->raise();
}

// The float button changes its size while it folds.
bool App::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) placeSeedFloat();
  return handled;
}

void App::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSeedFloat();
}

void App::showUserMenu() {
  const auto& p = controller_->photog();
  if (!p) return;
  QMenu menu(this);
  menu.setMinimumWidth(210);
  const QString who = p->staff ? QStringLiteral("%1\n%2（子账号）").arg(p->staff->nickname, p->staff->mobileNum)
                               : QStringLiteral("%1\n%2").arg(p->nickname, p->mobileNum);
  menu.addAction(who)->setEnabled(false);
  menu.addSeparator();
  QAction* invite = controller_->inviteEnabled() ? menu.addAction(QStringLiteral("邀请码")) : nullptr;
  QAction* settings = menu.addAction(QStringLiteral("设置"));
  QAction* site = menu.addAction(QStringLiteral("前往官网"));
  menu.addAction(QStringLiteral("关于我们"));
  QAction* logout = menu.addAction(QStringLiteral("退出登录"));
  QAction* chosen = menu.exec(avatar_->mapToGlobal(QPoint(0, avatar_->height())));
  if (chosen == logout) {
    controller_->logout();
  } else if (chosen && chosen == invite) {
    showInviteCodeDialog(this);
  } else if (chosen == settings) {
    showSettingsDialog(this);
  } else if (chosen == site) {
    QDesktopServices::openUrl(QUrl(officialSiteUrl()));
  }
}

void App::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x10, 0x10, 0x12));
}

}  // namespace zv
