/*
 * Drives the remote-server dialog against a real Server bound to the IPv6 loopback address, while
 * the machine's address list and the online reachability answer are faked. A typical test sets the
 * fakes, opens the dialog with openBody, clicks the switch button, then waits on the closed future
 * or the body's busy flag before it reads server state and info bars. The fixture builds storage,
 * database, service and server in that order and takes them down in reverse.
 */
#include "page/component/common/remote_pick_server_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "data/database.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::shownInfoBarTexts;

class RemotePickServerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The folder override comes before initAppStorage so that storage is set up in the temporary
    // folder.
    setAppStorageFolderOverride(dir_.path());
    initAppStorage();
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("pp.db")), {}});
    service_ = std::make_unique<PickServerService>(*db_);
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    deps.httpPort = 0;
    deps.wsPort = 0;
    deps.service = service_.get();
    // Captures the fixture, not a value: answer is read at each ping, so a test can change it
    // between two openings.
    deps.pingIpv6 = [this](const QString&) { return QtFuture::makeReadyFuture(answer); };
    server = std::make_unique<Server>(deps);
    server->registerPermanently();
    setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
    window.resize(1280, 800);
    window.show();
  }
  void TearDown() override {
    for (DialogRoute* r : DialogRoute::openRoutes(&window)) r->pop();
    setNetworkAddressListerForTesting({});
    if (server) {
      // Queued events are handled while the server still exists and is registered.
      testing_support::processPendingEvents();
      server->unregisterForTesting();
    }
    // The server was given a bare pointer to the service, and the service a reference to the
    // database, so the users go first.
    server.reset();
    service_.reset();
    db_.reset();
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }
  // Opens the dialog and waits until its first probe is over. Returns null unless exactly one
  // route is open, so an earlier dialog must be closed before the next call. A probe longer than 5
  // seconds fails the test, but the body is still returned. Each call overwrites closed.
  RemotePickServerBody* openBody() {
    closed = showRemotePickServerDialog(&window);
    QCoreApplication::processEvents();
    if (DialogRoute::openRoutes(&window).size() != 1) return nullptr;
    auto* dialog = DialogRoute::openRoutes(&window).first()->findChild<RemotePickServerDialog*>();
    if (!dialog) return nullptr;
    RemotePickServerBody* body = dialog->body();
    EXPECT_TRUE(QTest::qWaitFor([body] { return !body->probing(); }, 5000));
    return body;
  }
  // Without a value in reachable the result carries no data at all, and error is then dropped. The
  // message is the same for every code.
  static ApiResult<Ipv6PingData> ping(const char* code, std::optional<bool> reachable, std::optional<QString> error = {}) {
    ApiResult<Ipv6PingData> r;
    r.code = QString::fromLatin1(code);
    r.message = QStringLiteral("服务繁忙");
    if (reachable) r.data = Ipv6PingData{*reachable, std::nullopt, error};
    return r;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<PickServerService> service_;
  std::unique_ptr<Server> server;
  ApiResult<Ipv6PingData> answer;
  QWidget window;
  QFuture<void> closed;
};

TEST_F(RemotePickServerDialogTest, SwitchingOnWithAReachableAddressClosesAndLeavesTheServerOn) {
  answer = ping("0", true);  // "0" counts as success like "0000"
  RemotePickServerBody* body = openBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->tab(), 0);
  EXPECT_TRUE(body->tabChips()->isVisible());
  EXPECT_EQ(body->statusLabel()->text(), QStringLiteral("服务状态：未开启"));
  EXPECT_EQ(body->address(), QStringLiteral("2001:db8::5"));
  EXPECT_EQ(body->switchButton()->text(), QStringLiteral("立即开启"));
  testing_support::saveScreenshot(&window, QStringLiteral("remote_pick_server_dialog_off"));
  body->switchButton()->click();
  // Success closes the dialog, so the wait is on the future and the old body is not touched again.
  ASSERT_TRUE(QTest::qWaitFor([this] { return closed.isFinished(); }, 5000));
  EXPECT_TRUE(server->isRunning());
  EXPECT_TRUE(server->serverEnabled());
  EXPECT_EQ(shownInfoBarTexts(&window, InfoBarSeverity::success), QStringList{"远程选片已开启，外网可访问"});

  // Opened again while on: the badge shows the check's answer.
  body = openBody();
  ASSERT_TRUE(body);
  // openBody waits only for probing; the reachability check has its own flag and must end before
  // the badge is read.
  ASSERT_TRUE(QTest::qWaitFor([body] { return !body->checking(); }, 5000));
  EXPECT_EQ(body->statusLabel()->text(), QStringLiteral("服务状态：已开启"));
  EXPECT_TRUE(body->badgeLabel()->text().endsWith(QStringLiteral("外网可访问")));
  EXPECT_EQ(body->switchButton()->text(), QStringLiteral("关闭远程选片"));
  testing_support::saveScreenshot(&window, QStringLiteral("remote_pick_server_dialog_on"));
  body->switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return closed.isFinished(); }, 5000));
  EXPECT_FALSE(server->isRunning());
  EXPECT_FALSE(server->serverEnabled());
}

TEST_F(RemotePickServerDialogTest, AnUnreachableAddressSwitchesBackOffAndNamesTheCause) {
  // The text after "IPv6" comes from the most specific source there is: the error in the data
  // ("连接超时"), a fixed text for unreachable without an error, another for a success code without
  // data, and the message for the failing code "9999".
  struct Case {
    ApiResult<Ipv6PingData> answer;
    QString shown;
  } cases[] = {{ping("0000", false, QStringLiteral("连接超时")), QStringLiteral("开启失败：IPv6连接超时")},
               {ping("0000", false), QStringLiteral("开启失败：IPv6外网不可达")},
               {ping("0000", std::nullopt), QStringLiteral("开启失败：IPv6无返回数据")},
               {ping("9999", std::nullopt), QStringLiteral("开启失败：IPv6服务繁忙")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    answer = c.answer;
    RemotePickServerBody* body = openBody();
    ASSERT_TRUE(body);
    body->switchButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([body] { return !body->busy(); }, 5000));
    EXPECT_FALSE(closed.isFinished());
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->serverEnabled());
    EXPECT_TRUE(shownInfoBarTexts(&window, InfoBarSeverity::warning).contains(c.shown));
    // A failed switch-on leaves the dialog open, and openBody would return null in the next round
    // if it stayed.
    for (DialogRoute* r : DialogRoute::openRoutes(&window)) r->pop();
  }
}

TEST_F(RemotePickServerDialogTest, ForbiddenByTheConfigurationOnlyTheCloudTabShows) {
  QFuture<void> applied = server->applySystemConfig({{QStringLiteral("ipv6_enable"), QStringLiteral("0")}});
  ASSERT_TRUE(testing_support::awaitFuture(applied));
  RemotePickServerBody* body = openBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->tab(), 1);
  EXPECT_FALSE(body->tabChips()->isVisible());
  body->selectTab(0);  // never the direct tab while forbidden
  EXPECT_EQ(body->tab(), 1);
  testing_support::saveScreenshot(&window, QStringLiteral("remote_pick_server_dialog_forbidden"));
}

TEST_F(RemotePickServerDialogTest, EachTabsCardIsCentredOnTheWindowWithinItsWidth) {
  RemotePickServerBody* body = openBody();
  ASSERT_TRUE(body);
  auto* dialog = DialogRoute::openRoutes(&window).first()->findChild<RemotePickServerDialog*>();
  // Going 0, 1, 0 checks both the wider card and the return to the narrower one.
  for (const auto& [tab, width] : {std::pair{0, 600}, std::pair{1, 800}, std::pair{0, 600}}) {
    SCOPED_TRACE(tab);
    body->selectTab(tab);
    QWidget* card = dialog->surface();
    testing_support::processPendingEvents();
    EXPECT_LE(card->width(), width);
    const QPoint centre = card->mapTo(&window, card->rect().center());
    // QRect::center rounds down, hence the tolerance: a card 600 wide starting at 340 has its
    // centre at 340 + 299 = 639, against 1280 / 2 = 640.
    EXPECT_NEAR(centre.x(), window.width() / 2, 1);
    EXPECT_NEAR(centre.y(), window.height() / 2, 1);
  }
}

TEST_F(RemotePickServerDialogTest, WithoutAPublicAddressSwitchingOnFailsAndTurnsTheServerOff) {
  // A unique local address such as fd00::2 does not count as public. It is set before openBody
  // because the probe reads the list while the dialog opens.
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("fd00::2"))}; });
  RemotePickServerBody* body = openBody();
  ASSERT_TRUE(body);
  EXPECT_FALSE(body->address().has_value());
  body->switchButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([body] { return !body->busy(); }, 5000));
  EXPECT_FALSE(server->serverEnabled());
  EXPECT_TRUE(shownInfoBarTexts(&window, InfoBarSeverity::warning).contains(QStringLiteral("开启失败：未检测到公网 IPv6")));
}

TEST_F(RemotePickServerDialogTest, WithoutAServerTheDialogSaysItCannotOpen) {
  server->unregisterForTesting();
  // TearDown skips its server steps when this pointer is null.
  server.reset();
  closed = showRemotePickServerDialog(&window);
  QCoreApplication::processEvents();
  EXPECT_TRUE(closed.isFinished());
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
  EXPECT_EQ(shownInfoBarTexts(&window, InfoBarSeverity::error),
            QStringList{QStringLiteral("远程选片服务未启动，无法打开远程选片设置")});
}

}  // namespace
}  // namespace zv
