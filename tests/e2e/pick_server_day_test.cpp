// Remote picking switched from the pick pane of the real program, against
// the online service stand-in's configuration and reachability answers: the
// server listens on the loopback address here (the machine has no global
// address; a seam names 2001:db8::5 as the machine's). An unreachable answer
// turns the switch off again with its reason, a reachable one leaves it on
// and serving, the dialog turns it off, and a configuration withdrawing
// direct connections closes the listeners and leaves the dialog only its
// cloud tab. Each step leaves a screenshot in screenshots/e2e_pick_server.
#include "day_walk_support.h"
#include "info_bar_texts.h"
#include "loopback_pick_server.h"
#include "page/component/common/remote_pick_server_dialog.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/server.h"

#include <QFrame>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kPickPane = 0;

void psShot(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_server/") + name); }

class PickServerDay : public e2e::DayWalk {
 protected:
  PickServerDay() : DayWalk(QStringLiteral("pick_server_day")) {}
  void TearDown() override { loopback_.release(); }

  // The dialog from the pane's remote-picking button.
  RemotePickServerDialog* openDialog(QWidget* button) {
    // Not the last one, still on its way out.
    if (!awaitCondition([this] { return top_->findChildren<RemotePickServerDialog*>().isEmpty(); }, "the last dialog gone",
                        kStepMs)) {
      return nullptr;
    }
    clickCentre(button);
    return awaitChild<RemotePickServerDialog>(top_, {}, kStepMs);
  }

  bool infoShown(InfoBarSeverity severity, const QString& text) {
    return awaitCondition(
        [&] { return testing_support::shownInfoBarTexts(top_, severity).contains(text); }, text.toUtf8().constData(),
        kStepMs);
  }

  e2e::LoopbackPickServer loopback_;
};

TEST_F(PickServerDay, TheSwitchFollowsTheServicesReachabilityAndConfigurationAndServesWhileOn) {
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("1"));
  service_.setIpv6Ping(false, QStringLiteral(" 外网不可达（端口 9876 未放行）"));
  App* shell = startAndLogIn([this] { loopback_.swapIn(); });
  ASSERT_NE(shell, nullptr);
  auto* pane = e2e::openRailPane<PpProjectPane>(shell, kPickPane, "pick pane");
  ASSERT_NE(pane, nullptr);
  auto* button = awaitChild<QPushButton>(pane, QStringLiteral("ppRemotePickButton"), kStepMs);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("远程选片"));
  // The pane has the server read the configuration afresh once built (and
  // would then check a switch that is on). The shell builds its panes as it
  // starts, so that read may be in before the rail opens the pane, and the
  // shell's own read of the configuration comes at the same time: only the
  // server's answers tell the pane's read apart.
  ASSERT_TRUE(awaitCondition([&] { return loopback_.configAnswers() > 0; }, "the pane's configuration read", kStepMs));
  QTest::qWait(200);
  psShot(top_, QStringLiteral("01_pane"));

  // The service cannot reach the address: the switch goes off with the reason.
  RemotePickServerDialog* dialog = openDialog(button);
  ASSERT_NE(dialog, nullptr);
  auto* body = dialog->findChild<RemotePickServerBody*>();
  QPushButton* toggle = body->switchButton();
  ASSERT_TRUE(awaitCondition([&] { return toggle->isVisible() && toggle->isEnabled() && !body->probing(); },
                             "the switch ready", kStepMs));
  EXPECT_EQ(toggle->text(), QStringLiteral("立即开启"));
  EXPECT_TRUE(body->tabChips()->isVisible());
  psShot(top_, QStringLiteral("02_dialog_off"));
  // The status box holds its rows and no more, whenever the address came in.
  auto* statusBox = body->findChild<QFrame*>(QStringLiteral("serverStatusBox"));
  ASSERT_NE(statusBox, nullptr);
  EXPECT_EQ(statusBox->height(), statusBox->sizeHint().height());
  clickCentre(toggle);
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning, QStringLiteral("开启失败：IPv6 外网不可达（端口 9876 未放行）")));
  ASSERT_TRUE(awaitCondition([&] { return toggle->isEnabled() && !loopback_->isRunning(); }, "the switch off again", kStepMs));
  EXPECT_FALSE(loopback_->serverEnabled());
  EXPECT_EQ(toggle->text(), QStringLiteral("立即开启"));
  QTest::qWait(400);  // the bar slides in
  psShot(top_, QStringLiteral("03_unreachable"));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));

  // Reachable: on, the dialog closes, the pane says so and the pages'
  // listener answers.
  service_.setIpv6Ping(true);
  clickCentre(toggle);
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("远程选片已开启，外网可访问")));
  ASSERT_TRUE(loopback_->isRunning());
  EXPECT_TRUE(loopback_->serverEnabled());
  ASSERT_TRUE(awaitCondition([&] { return top_->findChildren<RemotePickServerDialog*>().isEmpty(); }, "the dialog closed",
                             kStepMs));
  EXPECT_EQ(button->text(), QStringLiteral("远程选片 · 已开启"));
  QTest::qWait(400);
  psShot(top_, QStringLiteral("04_on"));
  QNetworkAccessManager net;
  QNetworkReply* reply = net.get(QNetworkRequest(QUrl(QStringLiteral("http://[::1]:%1/other").arg(loopback_->httpPort()))));
  ASSERT_TRUE(awaitCondition([&] { return reply->isFinished(); }, "the listener's answer", kStepMs));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
  reply->deleteLater();

  // The dialog turns it off.
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));
  dialog = openDialog(button);
  ASSERT_NE(dialog, nullptr);
  body = dialog->findChild<RemotePickServerBody*>();
  toggle = body->switchButton();
  ASSERT_TRUE(awaitCondition(
      [&] { return toggle->isEnabled() && toggle->text() == QStringLiteral("关闭远程选片") && !body->checking(); },
      "the switch on and the address checked", kStepMs));
  psShot(top_, QStringLiteral("05_dialog_on"));
  clickCentre(toggle);
  ASSERT_TRUE(awaitCondition([&] { return !loopback_->isRunning(); }, "the server stopped", kStepMs));
  EXPECT_FALSE(loopback_->serverEnabled());
  ASSERT_TRUE(awaitCondition([&] { return button->text() == QStringLiteral("远程选片"); }, "the pane's label", kStepMs));

  // On again, then the service's configuration withdraws direct connections
  // (read as the pane reads it when built): the listeners close, and the
  // dialog offers only the cloud.
  dialog = openDialog(button);
  ASSERT_NE(dialog, nullptr);
  toggle = dialog->findChild<RemotePickServerBody*>()->switchButton();
  ASSERT_TRUE(awaitCondition([&] { return toggle->isEnabled() && !dialog->findChild<RemotePickServerBody*>()->probing(); },
                             "the switch ready", kStepMs));
  clickCentre(toggle);
  ASSERT_TRUE(awaitCondition([&] { return loopback_->isRunning() && top_->findChildren<RemotePickServerDialog*>().isEmpty(); },
                             "on again", kStepMs));
  service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("0"));
  {
    QFuture<void> read = loopback_->refreshSystemConfig();
    ASSERT_TRUE(awaitCondition([&] { return read.isFinished(); }, "the configuration read again", kStepMs));
  }
  EXPECT_FALSE(loopback_->isRunning());
  EXPECT_FALSE(loopback_->serverEnabled());
  ASSERT_TRUE(awaitCondition([&] { return button->text() == QStringLiteral("远程选片"); }, "the pane's label", kStepMs));
  ASSERT_TRUE(e2e::awaitNoticesGone(top_));
  dialog = openDialog(button);
  ASSERT_NE(dialog, nullptr);
  body = dialog->findChild<RemotePickServerBody*>();
  ASSERT_TRUE(awaitCondition([&] { return body->isVisible(); }, "the dialog shown", kStepMs));
  EXPECT_EQ(body->tab(), 1);
  EXPECT_FALSE(body->tabChips()->isVisible());
  EXPECT_FALSE(body->switchButton()->isVisible());
  QTest::qWait(300);
  psShot(top_, QStringLiteral("06_cloud_only"));
  // Asked directly, the server refuses and says why.
  {
    QFuture<void> on = loopback_->setServerEnabled(true);
    ASSERT_TRUE(awaitCondition([&] { return on.isFinished(); }, "the refusal", kStepMs));
  }
  EXPECT_FALSE(loopback_->isRunning());
  EXPECT_EQ(loopback_->lastError(), QStringLiteral("系统配置已关闭本机直连（IPv6）"));
}

}  // namespace
}  // namespace zv
