// A customer's page attached to the local pick server while the
// photographer edits the project's settings: the change reaches the page
// as a new snapshot, and the package the customer chose after the dialog
// opened survives the dialog's save.
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "database/pp_db_fixture.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/pick_photo/pane/pp_setting_dialog.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"
#include "tool_output.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitFuture;
using testing_support::awaitResult;

// Runs a real local server and a visible host window around the fixture's database, so a separate
// process can connect while a dialog is open in this one.
class PpSettingsGuest : public testing_support::PpDbFixture {
 protected:
  // Storage folders are redirected before the service and the server are made. The switch is
  // awaited, because the port number the test reads belongs to a running server.
  void SetUp() override {
    PpDbFixture::SetUp();
    ASSERT_TRUE(storage_.isValid());
    registerAppDocumentsRoot(storage_.path());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
    service_ = std::make_unique<PickServerService>(db());
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    deps.httpPort = 0;
    deps.wsPort = 0;
    deps.service = service_.get();
    // A default-made answer stands in for the ping, so nothing is asked of the network.
    deps.pingIpv6 = [](const QString&) { return QtFuture::makeReadyFuture(ApiResult<Ipv6PingData>{}); };
    deps.fetchConfig = [] { return QtFuture::makeReadyFuture(ConfigMap{}); };
    server_ = std::make_unique<Server>(deps);
    server_->registerPermanently();
    setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
    testing_support::settle(server_->setServerEnabled(true));
    ASSERT_TRUE(server_->isRunning());
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 800);
    host_->show();
  }
  // Takes things down in the reverse order of use: dialogs and window first, then the server, then
  // the service it points to, and the storage last.
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    host_.reset();
    testing_support::processPendingEvents();
    setNetworkAddressListerForTesting({});
    // The null test is needed because TearDown also runs after an assertion has ended SetUp early.
    // The stop is awaited while the service still exists.
    if (server_) testing_support::settle(server_->stop());
    server_.reset();
    service_.reset();
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
    resetAppDocumentsPathCache();
    PpDbFixture::TearDown();
  }

  QTemporaryDir storage_;
  std::unique_ptr<PickServerService> service_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<QWidget> host_;
};

// Two writers touch one settings row: the customer's choice arrives after the dialog has read it,
// and the dialog then saves its older object. Both changes must be in the row at the end.
TEST_F(PpSettingsGuest, ASettingsChangeReachesTheGuestAndKeepsThePackageItChoseMeanwhile) {
  const qint64 id = addProject(QStringLiteral("客户"));
  addImage(id, QStringLiteral("a.jpg"));
  ASSERT_TRUE(awaitFuture(settings->ensureDefaultPickPresetIfEmpty()));
  ASSERT_TRUE(awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(id)));
  const qint64 package = addPackage(id, QStringLiteral("全家福"), {{"photo_count", 5}});

  // The dialog reads the row before the customer chooses.
  showPpSettingDialog(host_.get(), id, &db());
  auto* body = awaitChild<PpSettingDialogBody>(host_.get(), QStringLiteral("ppSettingDialog"));
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(awaitFuture(body->loaded()));

  const QString token = awaitResult(QFuture<QString>(service_->ensureProjectToken(id)));
  // The token is percent-encoded, as a character such as & or + would otherwise change the meaning
  // of the query.
  const QString url = QStringLiteral("ws://[::1]:%1/pick/ws?projectId=%2&t=%3")
                          .arg(server_->wsPort())
                          .arg(id)
                          .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)));
  QProcess guest;
  guest.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/settings_watching_guest.py"), url,
               QString::number(package)});
  // Also ends the wait when the process stops early, so a failed start shows its error output at
  // once instead of running into the minute's limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return guest.canReadLine() || guest.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(guest.readLine().trimmed(), QByteArray("ready")) << guest.readAllStandardError().toStdString();

  // Clicked only after the guest has reported ready, so the change has a connected page to reach.
  QTest::mouseClick(body->findChild<SettingsDialogSwitch*>(QStringLiteral("ppStatusRemark")), Qt::LeftButton);
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // The guest ends by itself; its exit code and the JSON it printed tell what it saw.
  ASSERT_TRUE(QTest::qWaitFor([&] { return guest.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(guest.exitCode(), 0) << guest.readAllStandardError().toStdString();
  const QJsonObject seen = QJsonDocument::fromJson(guest.readAllStandardOutput()).object();
  EXPECT_EQ(seen.value("statusRemark").toInt(), 1);
  // The snapshot must still carry the package chosen meanwhile, although the dialog never read it.
  EXPECT_EQ(seen.value("selectedUpsellPackageIds").toArray(), QJsonArray{package});

  // As the store holds it, read by the sqlite3 tool.
  const QString stored = testing_support::toolOutput(
      QStringLiteral("sqlite3"),
      {tempPath(QStringLiteral("pp.db")), QStringLiteral("SELECT status_remark || '|' || selected_upsell_package_ids FROM "
                                   "pp_project_settings WHERE project_id = %1")
                        .arg(id)});
  // For a package with id 7 the expected text is 1|[7]: the remark switch on, then the list with
  // that one id.
  EXPECT_EQ(stored.trimmed(), QStringLiteral("1|[%1]").arg(package));
}

}  // namespace
}  // namespace zv
