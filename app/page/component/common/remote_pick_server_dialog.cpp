#include "page/component/common/remote_pick_server_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/promo/open_main_zorvik_or_official_site.h"
#include "page/component/promo/remote_pick_cloud_tab_content.h"
#include "service/model/async_task.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/server.h"

namespace zv {

namespace {

const QColor kOnGreen{0x6C, 0xC6, 0x44};
const QColor kBadgeOrange{0xFF, 0x9F, 0x43};

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

void info(QWidget* context, const QString& text, InfoBarSeverity severity) {
  InfoBarOptions o;
  o.content = text;
  o.severity = severity;
  if (context) o.context = QPointer<QWidget>(context->window());
  ViewUtil::showInfoBar(o);
}

std::optional<QString> preferredAddressText() {
  const std::optional<QHostAddress> a = pickPreferredGlobalIpv6();
  if (!a) return std::nullopt;
  return a->toString();
}

bool pingSucceeded(const ApiResult<Ipv6PingData>& r) {
  return (r.code == QLatin1String("0000") || r.code == QLatin1String("0")) && r.data.has_value();
}

// The reason after "开启失败：IPv6".
QString pingFailureReason(const ApiResult<Ipv6PingData>& r) {
  if (r.code == QLatin1String("0000") || r.code == QLatin1String("0")) {
    if (!r.data) return QStringLiteral("无返回数据");
    return r.data->error.value_or(QStringLiteral("外网不可达"));
  }
  return r.message;
}

CommonDialogConfig serverDialogConfig() {
  CommonDialogConfig config;
  config.maxWidth = 600;
  config.maxHeight = 720;
  config.showHeader = false;
  config.backgroundColor = theme::kDeepBackground;
  config.border = true;
  config.showCloseButton = true;
  return config;
}

// The surface's width, not the dialog's: the dialog covers its route and
// centres the surface in it, and a narrower dialog sat at the window's left.
void limitSurfaceWidth(QWidget* body, int tab) {
  for (QWidget* w = body->parentWidget(); w; w = w->parentWidget()) {
    if (auto* surface = qobject_cast<CommonDialogSurface*>(w)) {
      surface->setMaximumWidth(tab == 0 ? 600 : 800);
      return;
    }
  }
}

}  // namespace

RemotePickServerBody::RemotePickServerBody(Server& server, QWidget* parent) : QWidget(parent), server_(&server) {
  enabled_ = server.serverEnabled();
  ipv6_enabled_by_config_ = server.ipv6EnabledByConfig();
  tab_ = ipv6_enabled_by_config_ ? 0 : 1;

  auto* column = columnLayout(this, {24, 28, 24, 24}, 16);

  chips_ = new QWidget;
  auto* chipRow = rowLayout(chips_, {0, 0, 0, 0});
  chipRow->addStretch();
  chip_direct_ = new QPushButton(QStringLiteral("本机直连"));
  chip_cloud_ = new QPushButton(QStringLiteral("上传至云端"));
  for (QPushButton* b : {chip_direct_, chip_cloud_}) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    chipRow->addWidget(b);
  }
  chipRow->addStretch();
  connect(chip_direct_, &QPushButton::clicked, this, [this] { selectTab(0); });
  connect(chip_cloud_, &QPushButton::clicked, this, [this] { selectTab(1); });
  column->addWidget(chips_);

  pages_ = new QStackedWidget;
  auto* direct = new QWidget;
  auto* d = columnLayout(direct, {0, 0, 0, 0}, 12);
  auto* heading = new QLabel(QStringLiteral("一键部署，客人直连选片或下载!"));
  heading->setStyleSheet(QStringLiteral("color:%1;font-size:18px;font-weight:600;").arg(css(theme::kText)));
  auto* hint = new QLabel(QStringLiteral("需要您的路由器开启IPv6"));
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme::kValueText)));
  d->addWidget(heading);
  d->addWidget(hint);

  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("serverStatusBox"));
  box->setStyleSheet(QStringLiteral("#serverStatusBox{background:%1;border-radius:8px;}").arg(css(theme::white(0.05))));
  auto* b = columnLayout(box, {16, 14, 16, 14});
  status_ = new QLabel;
  b->addWidget(status_);
  probe_row_ = new QWidget;
  auto* pr = rowLayout(probe_row_, {0, 0, 0, 0});
  pr->addWidget(new ProgressRing(16, 2));
  auto* probing = new QLabel(QStringLiteral("正在获取本机地址…"));
  probing->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme::kValueText)));
  pr->addWidget(probing);
  pr->addStretch();
  b->addWidget(probe_row_);
  address_box_ = new QWidget;
  auto* ab = columnLayout(address_box_, {0, 0, 0, 0});
  auto* titleRow = new QHBoxLayout;
  auto* addrTitle = new QLabel(QStringLiteral("公网 IPv6 地址："));
  addrTitle->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme::kText)));
  titleRow->addWidget(addrTitle);
  titleRow->addStretch();
  badge_ = new QLabel;
  titleRow->addWidget(badge_);
  ab->addLayout(titleRow);
  auto* addrRow = new QHBoxLayout;
  address_label_ = new QLabel;
  address_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  address_label_->setStyleSheet(QStringLiteral("color:%1;font-family:monospace;").arg(css(theme::kText)));
  copy_ = new QPushButton(QStringLiteral("复制"));
  copy_->setToolTip(QStringLiteral("复制 IP"));
  copy_->setCursor(Qt::PointingHandCursor);
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (!address_) return;
    QApplication::clipboard()->setText(*address_);
    info(this, QStringLiteral("已复制"), InfoBarSeverity::success);
  });
  addrRow->addWidget(address_label_, 1);
  addrRow->addWidget(copy_);
  ab->addLayout(addrRow);
  no_address_ = new QLabel(QStringLiteral("未检测到公网 IPv6"));
  no_address_->setStyleSheet(QStringLiteral("color:%1;").arg(css(theme::kValueText)));
  ab->addWidget(no_address_);
  b->addWidget(address_box_);
  d->addWidget(box);

  switch_ = new QPushButton;
  switch_->setFixedSize(200, 40);
  switch_->setCursor(Qt::PointingHandCursor);
  switch_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:#000;border-radius:6px;font-weight:600;}"
                                        "QPushButton:disabled{background:%2;color:%3;}")
                             .arg(css(theme::kAccentGreen), css(theme::white(0.12)), css(theme::white(0.4))));
  auto* ringHolder = rowLayout(switch_, {0, 0, 0, 0});
  switch_ring_ = new ProgressRing(20, 2.5);
  ringHolder->addWidget(switch_ring_, 0, Qt::AlignCenter);
  connect(switch_, &QPushButton::clicked, this, [this] { enabled_ ? disable() : enable(); });
  d->addWidget(switch_, 0, Qt::AlignHCenter);
  d->addStretch();

  pages_->addWidget(direct);
  pages_->addWidget(new RemotePickCloudTabContent([this] { return openMainZorvikOrOfficialSite(this); }, 0));
  column->addWidget(pages_);

  refresh();
  probe();
}

void RemotePickServerBody::selectTab(int tab) {
  tab_ = tab;
  refresh();
}

void RemotePickServerBody::refresh() {
  if (!ipv6_enabled_by_config_ && tab_ == 0) tab_ = 1;
  chips_->setVisible(ipv6_enabled_by_config_);
  const auto chipStyle = [](bool on) {
    return on ? QStringLiteral("QPushButton{color:%1;font-weight:600;border:none;border-bottom:2px solid %1;padding:6px 10px;}")
                    .arg(css(theme::kAccentGreen))
              : QStringLiteral("QPushButton{color:%1;border:none;border-bottom:2px solid transparent;padding:6px 10px;}")
                    .arg(css(theme::white(0.55)));
  };
  chip_direct_->setStyleSheet(chipStyle(tab_ == 0));
  chip_cloud_->setStyleSheet(chipStyle(tab_ == 1));
  pages_->setCurrentIndex(tab_);
  status_->setText(enabled_ ? QStringLiteral("服务状态：已开启") : QStringLiteral("服务状态：未开启"));
  status_->setStyleSheet(QStringLiteral("color:%1;").arg(css(enabled_ ? kOnGreen : theme::kValueText)));
  const bool hasAddress = address_ && !address_->isEmpty();
  address_label_->setVisible(hasAddress);
  copy_->setVisible(hasAddress);
  no_address_->setVisible(!hasAddress);
  address_label_->setText(address_.value_or(QString()));
  QString badge;
  QColor badgeColor = theme::kValueText;
  if (hasAddress && enabled_) {
    if (checking_) {
      badge = QStringLiteral("◌ 检测外网…");
    } else if (reachable_ == true) {
      badge = QStringLiteral("✓ 外网可访问");
      badgeColor = kOnGreen;
    } else if (reachable_ == false) {
      badge = QStringLiteral("✕ 外网不可达");
      badgeColor = kBadgeOrange;
    }
  }
  badge_->setText(badge);
  badge_->setStyleSheet(QStringLiteral("color:%1;").arg(css(badgeColor)));
  badge_->setVisible(!badge.isEmpty());
  // The address box shows only once its rows are set: a row hidden inside
  // it while it was still hidden left the box its old, taller height.
  probe_row_->setVisible(probing_);
  address_box_->setVisible(!probing_);
  switch_->setText(busy_ ? QString() : (enabled_ ? QStringLiteral("关闭远程选片") : QStringLiteral("立即开启")));
  switch_ring_->setVisible(busy_);
  switch_->setEnabled(!probing_ && !busy_);
  limitSurfaceWidth(this, tab_);
}

void RemotePickServerBody::probe() {
  // The listing is cheap and local; it still runs after the first paint.
  QPointer<RemotePickServerBody> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->address_ = preferredAddressText();
        self->probing_ = false;
        self->refresh();
        if (self->enabled_ && self->address_ && !self->address_->isEmpty()) self->runIpv6ReachabilityCheck();
      },
      Qt::QueuedConnection);
}

void RemotePickServerBody::runIpv6ReachabilityCheck() {
  if (!address_ || address_->isEmpty() || !enabled_ || checking_ || !server_) return;
  checking_ = true;
  refresh();
  [](QPointer<RemotePickServerBody> self, QFuture<ApiResult<Ipv6PingData>> asked) -> AsyncTask<void> {
    ApiResult<Ipv6PingData> r;
    try {
      r = co_await asked;
    } catch (const std::exception&) {
      r = {};
    }
    if (!self) co_return;
    self->checking_ = false;
    self->reachable_ = pingSucceeded(r) ? std::optional<bool>(r.data->reachable) : std::nullopt;
    self->refresh();
  }(QPointer<RemotePickServerBody>(this), server_->pingIpv6(*address_));
}

void RemotePickServerBody::enable() {
  if (probing_ || busy_ || !server_) return;
  busy_ = true;
  refresh();
  [](QPointer<RemotePickServerBody> self, QPointer<Server> server) -> AsyncTask<void> {
    QFuture<void> on = server->setServerEnabled(true);
    co_await on;
    if (!self || !server) co_return;
    if (const std::optional<QString> error = server->lastError()) {
      self->busy_ = false;
      self->enabled_ = server->serverEnabled();
      self->refresh();
      info(self, *error, InfoBarSeverity::error);
      co_return;
    }
    self->address_ = preferredAddressText();
    self->refresh();
    if (!self->address_ || self->address_->isEmpty()) {
      QFuture<void> off = server->setServerEnabled(false);
      co_await off;
      if (!self) co_return;
      self->busy_ = false;
      self->refresh();
      info(self, QStringLiteral("开启失败：未检测到公网 IPv6"), InfoBarSeverity::warning);
      co_return;
    }
    QFuture<ApiResult<Ipv6PingData>> asked = server->pingIpv6(*self->address_);
    ApiResult<Ipv6PingData> r;
    try {
      r = co_await asked;
    } catch (const std::exception& e) {
      r = {};
      r.message = QStringLiteral("连通检测失败");
    }
    if (!self || !server) co_return;
    if (pingSucceeded(r) && r.data->reachable) {
      QWidget* context = self->window();
      emit self->done();
      info(context, QStringLiteral("远程选片已开启，外网可访问"), InfoBarSeverity::success);
      co_return;
    }
    QFuture<void> off = server->setServerEnabled(false);
    co_await off;
    if (!self) co_return;
    self->busy_ = false;
    self->reachable_.reset();
    self->refresh();
    info(self, QStringLiteral("开启失败：IPv6") + pingFailureReason(r), InfoBarSeverity::warning);
  }(QPointer<RemotePickServerBody>(this), server_);
}

void RemotePickServerBody::disable() {
  if (busy_ || !server_) return;
  busy_ = true;
  refresh();
  [](QPointer<RemotePickServerBody> self, QPointer<Server> server) -> AsyncTask<void> {
    QFuture<void> off = server->setServerEnabled(false);
    co_await off;
    if (!self) co_return;
    self->busy_ = false;
    emit self->done();
  }(QPointer<RemotePickServerBody>(this), server_);
}

RemotePickServerDialog::RemotePickServerDialog(Server& server, QWidget* parent)
    : CommonDialog(serverDialogConfig(), new RemotePickServerBody(server), parent) {
  body_ = findChild<RemotePickServerBody*>();
  limitSurfaceWidth(body_, body_->tab());
  connect(body_, &RemotePickServerBody::done, this, [this] { popCurrentRoute(this); });
}

QFuture<void> showRemotePickServerDialog(QWidget* context) {
  Server* server = Server::registered();
  if (!server) {
    info(context, QStringLiteral("远程选片服务未启动，无法打开远程选片设置"), InfoBarSeverity::error);
    return QtFuture::makeReadyFuture();
  }
  DialogOptions options;
  options.barrierDismissible = true;
  auto future = showMyDialog(
      context, [server](DialogRoute*) -> QWidget* { return new RemotePickServerDialog(*server); }, options);
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_remote_pick_server_dialog.cpp"
