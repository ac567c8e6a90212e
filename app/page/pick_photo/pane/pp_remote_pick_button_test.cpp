/*
 * Checks the remote-picking button against a real server object whose outside contacts are stubs:
 * the ping and the configuration come back as ready futures, and the database lives in a temporary
 * folder. The button gets no pointer to the server, so registering the server comes first. The
 * test then moves through off, on, reachable and unreachable, reading label and tooltip after each
 * step. One local answer steers both probes.
 */
#include "page/pick_photo/pane/pp_remote_pick_button.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/database.h"
#include "future_wait.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"

namespace zv {
namespace {

TEST(PpRemotePickButton, LabelAndTooltipFollowTheSwitchAndTheReachability) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setAppStorageFolderOverride(dir.path());
  initAppStorage();
  {
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("pp.db")), {}});
    PickServerService service(db);
    ApiResult<Ipv6PingData> answer;
    answer.code = QStringLiteral("0000");
    answer.data = Ipv6PingData{true, std::nullopt, std::nullopt};
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    // Port 0 lets the system choose a free port, so parallel test runs do not collide.
    deps.httpPort = 0;
    deps.wsPort = 0;
    deps.service = &service;
    // The answer is captured by reference: changing it further down changes what the next probe is
    // told.
    deps.pingIpv6 = [&answer](const QString&) { return QtFuture::makeReadyFuture(answer); };
    deps.fetchConfig = [] { return QtFuture::makeReadyFuture(ConfigMap{}); };
    Server server(deps);
    server.registerPermanently();
    // A fixed address list keeps the result independent of the machine's own network.
    setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });

    PpRemotePickButton button;
    EXPECT_EQ(button.text(), QStringLiteral("远程选片"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("开启或关闭远程选片服务"));
    EXPECT_EQ(button.probeTimer().interval(), 60 * 1000);
    EXPECT_TRUE(button.probeTimer().isActive());
    // The check it makes once built, run while remote picking is off: it
    // asks nothing. Otherwise it would run while the switch turns on (which
    // waits on the server's thread) and answer before the probe below.
    testing_support::processPendingEvents();
    EXPECT_EQ(button.toolTip(), QStringLiteral("开启或关闭远程选片服务"));

    ASSERT_TRUE(testing_support::awaitFuture(server.setServerEnabled(true).future()));
    EXPECT_EQ(button.text(), QStringLiteral("远程选片 · 已开启"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("远程选片已开启，点击查看或关闭"));
    ASSERT_TRUE(testing_support::awaitFuture(server.probeIpv6Reachability().future()));
    EXPECT_EQ(button.toolTip(), QStringLiteral("远程选片已开启（IPv6 外网可达），点击查看或关闭"));
    answer.data = Ipv6PingData{false, std::nullopt, std::nullopt};
    // Unreachable: the probe switches remote picking off and the button follows.
    ASSERT_TRUE(testing_support::awaitFuture(server.probeIpv6Reachability().future()));
    EXPECT_EQ(button.text(), QStringLiteral("远程选片"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("开启或关闭远程选片服务"));
    testing_support::processPendingEvents();
    setNetworkAddressListerForTesting({});
    server.unregisterForTesting();
  }
  // Storage is released after the inner scope, once button, server, service and database are
  // destroyed.
  releaseAppStorageForReset();
  setAppStorageFolderOverride(QString());
}

}  // namespace
}  // namespace zv
