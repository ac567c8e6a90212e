#include "page/pick_photo/pane/pp_remote_pick_button.h"

#include <QPointer>

#include "page/component/common/remote_pick_server_dialog.h"
#include "page/component/feedback/view_util.h"
#include "service/model/async_task.h"
#include "service/pick_server/server.h"

namespace zv {

namespace {

bool switchedOn(const Server* server) {
  try {
    return server && server->serverEnabled();
  } catch (const std::exception&) {
    return false;  // before the application storage is open
  }
}

}  // namespace

QString PpRemotePickButton::labelFor(const Server* server) {
  return switchedOn(server) ? QStringLiteral("远程选片 · 已开启") : QStringLiteral("远程选片");
}

QString PpRemotePickButton::tooltipFor(const Server* server) {
  if (!switchedOn(server)) return QStringLiteral("开启或关闭远程选片服务");
  const std::optional<bool> reachable = server->ipv6Reachable();
  if (!reachable) return QStringLiteral("远程选片已开启，点击查看或关闭");
  return *reachable ? QStringLiteral("远程选片已开启（IPv6 外网可达），点击查看或关闭")
                    : QStringLiteral("远程选片已开启（IPv6 外网不可达），点击查看或关闭");
}

PpRemotePickButton::PpRemotePickButton(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("ppRemotePickButton"));
  setFixedHeight(32);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                               "border-radius:4px;padding:0 12px;}QPushButton:hover{background:rgba(255,255,255,0.12);}"));
  connect(this, &QPushButton::clicked, this, [this] { showRemotePickServerDialog(this); });
  if (Server* server = Server::registered()) {
    connect(server, &Server::changed, this, &PpRemotePickButton::refresh);
    connect(server, &Server::warning, this, [this](const QString& text) {
      InfoBarOptions o;
      o.content = text;
      o.severity = InfoBarSeverity::warning;
      o.context = QPointer<QWidget>(window());
      ViewUtil::showInfoBar(o);
    });
  }
  probe_timer_.setInterval(kProbeIntervalMs);
  connect(&probe_timer_, &QTimer::timeout, this, &PpRemotePickButton::probeIfRemoteOn);
  probe_timer_.start();
  // Right after the pane is built: the configuration afresh, then the check.
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<PpRemotePickButton>(this)] {
        Server* server = Server::registered();
        if (!self || !server) return;
        [](QPointer<PpRemotePickButton> button, QPointer<Server> s) -> AsyncTask<void> {
          QFuture<void> fetched = s->refreshSystemConfig();
          co_await fetched;
          if (button && s) button->probeIfRemoteOn();
        }(self, server);
      },
      Qt::QueuedConnection);
  refresh();
}

void PpRemotePickButton::refresh() {
  const Server* server = Server::registered();
  setText(labelFor(server));
  setToolTip(tooltipFor(server));
}

void PpRemotePickButton::probeIfRemoteOn() {
  Server* server = Server::registered();
  if (switchedOn(server)) server->probeIpv6Reachability();
}

}  // namespace zv

#include "moc_pp_remote_pick_button.cpp"
