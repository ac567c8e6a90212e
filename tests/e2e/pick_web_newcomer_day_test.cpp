// Customer picking tried as a newcomer would on one machine.
// The README's way: as root, a dummy (or TUN) interface with a global-scope
// IPv6 address (2001:db8::1) that the stand-in's reachability ping can
// connect to; the program's own pick server on its real ports, switched on from
// the pane's button; the short link of "选片分享" opened in headless
// Chromium, which lands on the guest page with every picture shown.
// And a project whose watermark picture is missing: the share dialog warns,
// every cell of the guest page says "照片暂不可用", and a picked photo
// renamed in its folder while both pages are open keeps its pick on the
// desktop, in the database and in the browser.
// Screenshots in screenshots/e2e_pick_web_newcomer.
#include "browser_script.h"
#include "day_walk_support.h"
#include "loopback_pick_server.h"
#include "pick_project_from_pane.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "database/temp_database_fixture.h"
#include "page/component/common/remote_pick_server_dialog.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_remote_pick_button.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/share/pick_share_dialogs.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "tool_output.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>

#include <unistd.h>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kNwPane = 0;
constexpr int kNwPhotos = 3;
// Chromium starting and the thumbnails made on a slow machine.
constexpr int kNwBrowserMs = 180000;
const QString kNwInterface = QStringLiteral("zvpick0");
const QString kNwAddress = QStringLiteral("2001:db8::1");

QString nwShots() {
  const QString folder = testing_support::screenshotFolder() + QStringLiteral("/e2e_pick_web_newcomer");
  QDir().mkpath(folder);
  return folder;
}

// `ip` with these arguments; its error text when it failed.
std::optional<QString> nwIp(const QStringList& args) {
  QProcess ip;
  ip.start(QStringLiteral("ip"), args);
  if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
    return QString::fromLocal8Bit(ip.readAllStandardError()).trimmed() + ip.errorString();
  }
  return std::nullopt;
}

class PickWebNewcomerDay : public e2e::DayWalk {
 protected:
  PickWebNewcomerDay() : DayWalk(QStringLiteral("pick_web_newcomer_day")) {}
  void TearDown() override {
    browser_.close();
    if (Server* server = Server::registered()) testing_support::settle(server->stop());
    loopback_.release();
    if (made_interface_) nwIp({QStringLiteral("link"), QStringLiteral("del"), kNwInterface});
  }

  // Three photos of different hues, DSC_0001.jpg to DSC_0003.jpg.
  QString writeShoot() {
    const QString folder = work_.filePath(QStringLiteral("客片"));
    QDir().mkpath(folder);
    for (int i = 0; i < kNwPhotos; ++i) {
      QImage photo(1500, 1000, QImage::Format_RGB32);
      photo.fill(QColor::fromHsv(i * 110, 180, 200));
      if (!photo.save(QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))), "JPG", 90)) {
        return {};
      }
    }
    return folder;
  }

  // The README's interface (a dummy one, or a TUN device where the kernel
  // has no dummy driver); false with the reason when it cannot be made.
  bool makeInterface(QString* why) {
    if (::geteuid() != 0) {
      *why = QStringLiteral("not root: the interface %1 needs root (ip link add %1 type dummy)").arg(kNwInterface);
      return false;
    }
    nwIp({QStringLiteral("link"), QStringLiteral("del"), kNwInterface});  // left by a walk that was killed
    const std::optional<QString> noDummy =
        nwIp({QStringLiteral("link"), QStringLiteral("add"), kNwInterface, QStringLiteral("type"), QStringLiteral("dummy")});
    if (noDummy) {
      if (auto noTun = nwIp({QStringLiteral("tuntap"), QStringLiteral("add"), kNwInterface, QStringLiteral("mode"),
                             QStringLiteral("tun")})) {
        *why = QStringLiteral("neither ip link add %1 type dummy (%2) nor ip tuntap add %1 mode tun (%3) worked")
                   .arg(kNwInterface, *noDummy, *noTun);
        return false;
      }
    }
    made_interface_ = true;
    for (const QStringList& args :
         {QStringList{QStringLiteral("link"), QStringLiteral("set"), kNwInterface, QStringLiteral("up")},
          QStringList{QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("add"), kNwAddress + QStringLiteral("/64"),
                      QStringLiteral("dev"), kNwInterface, QStringLiteral("nodad")}}) {
      if (auto failed = nwIp(args)) {
        *why = QStringLiteral("ip %1 failed: %2").arg(args.join(QLatin1Char(' ')), *failed);
        return false;
      }
    }
    return true;
  }

  // Opens `url` in chromium_pick_cells.py and gives its first look.
  QJsonObject openInBrowser(const QString& url, const QString& shot) {
    browser_.start(QStringLiteral("chromium_pick_cells.py"), {{"open", url}, {"shots", nwShots()}, {"shot", shot}});
    return nextLook("the page in the browser");
  }
  // The browser's look once a settled cell named `name` shows.
  QJsonObject lookFor(const QString& name, const QString& shot) {
    browser_.write(QJsonDocument(QJsonObject{{"name", name}, {"shot", shot}}).toJson(QJsonDocument::Compact) + '\n');
    return nextLook("the renamed photo in the browser");
  }
  QJsonObject nextLook(const char* what) { return browser_.takeLine(what, browser_.awaitLine(what, kNwBrowserMs)); }

  // "选片分享" from the title bar, loaded.
  PickRemoteQrDialogBody* openShareDialog(PickPhotoTitleBar* bar) {
    clickCentre(bar->shareButton());
    if (!awaitCondition([bar] { return bar->shareFlyout()->openFlyout() != nullptr; }, "the share menu", kStepMs)) return nullptr;
    clickCentre(awaitChild<QPushButton>(bar->shareFlyout()->openFlyout(), QStringLiteral("pickShareRemoteEntry"), kStepMs));
    auto* share = awaitChild<PickRemoteQrDialogBody>(top_, {}, kStepMs);
    if (!share || !awaitCondition([share] { return share->loaded(); }, "the dialog loaded", kStepMs)) return nullptr;
    return share;
  }
  void closeShareDialog(PickRemoteQrDialogBody* share) {
    popCurrentRoute(share);
    ASSERT_TRUE(awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); }, "the dialog closed",
                               kStepMs));
  }
  void shot(const QString& name) { testing_support::saveScreenshot(top_, QStringLiteral("e2e_pick_web_newcomer/") + name); }

  e2e::LoopbackPickServer loopback_;
  e2e::BrowserScript browser_;
  bool made_interface_ = false;
};

TEST_F(PickWebNewcomerDay, TheReadmeWayOnOneMachineEndsOnTheGuestPageThroughTheShortLink) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  QString why;
  if (!makeInterface(&why)) GTEST_SKIP() << why.toStdString();
  const QString shoot = writeShoot();
  ASSERT_FALSE(shoot.isEmpty());
  // Nothing stands in: the program's own server on 9876 and 9875, the
  // machine's own addresses, and the stand-in's ping connecting to them.
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  Server* server = Server::registered();
  ASSERT_NE(server, nullptr);
  PpProjectPane* pane = e2e::showPickPane(shell, kNwPane);
  ASSERT_NE(pane, nullptr);

  // "远程选片" → "立即开启".
  auto* remote = awaitChild<QPushButton>(pane, QStringLiteral("ppRemotePickButton"), kStepMs);
  ASSERT_NE(remote, nullptr);
  clickCentre(remote);
  auto* dialog = awaitChild<RemotePickServerBody>(top_, {}, kStepMs);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(awaitCondition([dialog] { return dialog->switchButton()->isEnabled() && dialog->switchButton()->isVisible(); },
                             "the switch", kStepMs));
  shot(QStringLiteral("01_remote_dialog"));
  clickCentre(dialog->switchButton());
  ASSERT_TRUE(awaitCondition([&] { return top_->findChildren<RemotePickServerBody*>().isEmpty(); }, "switched on", kStepMs))
      << server->lastError().value_or(QString()).toStdString();
  ASSERT_TRUE(server->isRunning());
  EXPECT_EQ(server->httpPort(), 9876);
  const QList<standin::HttpRequest> pings = service_.requestsTo(QStringLiteral("/network/ipv6/ping"));
  ASSERT_FALSE(pings.isEmpty());
  EXPECT_EQ(pings.last().query.queryItemValue(QStringLiteral("ipv6"), QUrl::FullyDecoded), kNwAddress);
  EXPECT_EQ(pings.last().query.queryItemValue(QStringLiteral("port")), QStringLiteral("9876"));
  EXPECT_TRUE(awaitCondition([remote] { return remote->text() == QStringLiteral("远程选片 · 已开启"); }, "the button's text",
                            kStepMs));

  PickPhotoPage* page = e2e::createPickProject(pane, top_, QStringLiteral("新人客片"), shoot, QStringLiteral("默认"));
  ASSERT_NE(page, nullptr);
  PickPhotoController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->photoList().size() == kNwPhotos && !c->isLoading(); }, "the photos", 60000));
  auto* bar = awaitChild<PickPhotoTitleBar>(page, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([bar] { return bar->shareButton()->isVisible(); }, "the share button", kStepMs));

  // The link the dialog shows is the short one; "复制链接" copies it.
  PickRemoteQrDialogBody* share = openShareDialog(bar);
  ASSERT_NE(share, nullptr);
  EXPECT_FALSE(share->watermarkWarning()->isVisible()) << "the default preset draws no picture";
  const QString shortPrefix = service_.baseUrl() + QStringLiteral("/s/");
  ASSERT_TRUE(share->url().startsWith(shortPrefix)) << share->url().toStdString();
  shot(QStringLiteral("02_share_dialog"));
  clickCentre(share->copyButton());
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, share->url());
  ASSERT_TRUE(awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); },
                             "the dialog closed by its copy", kStepMs));

  // The customer opens the short link on this machine.
  const QJsonObject look = openInBrowser(copied, QStringLiteral("03_guest_page"));
  const QString landed = look.value("url").toString();
  EXPECT_TRUE(landed.startsWith(QStringLiteral("http://[%1]:9876/pick/%2?t=").arg(kNwAddress).arg(c->project().id)))
      << landed.toStdString();
  const QJsonArray cells = look.value("cells").toArray();
  EXPECT_EQ(cells.size(), kNwPhotos);
  for (const QJsonValue& cell : cells) {
    EXPECT_TRUE(cell.toObject().value("loaded").toBool()) << QJsonDocument(cell.toObject()).toJson().toStdString();
  }
}

TEST_F(PickWebNewcomerDay, AMissingWatermarkPictureIsWarnedOfEachCellSaysSoAndARenamedPickKeepsItsMark) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  const QString shoot = writeShoot();
  ASSERT_FALSE(shoot.isEmpty());
  // The machine's address is named by the seam, so the ping's answer is too.
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  service_.setIpv6Ping(true);
  App* shell = startAndLogIn([this] {
    loopback_.swapIn();
    // A picture watermark whose picture was never uploaded.
    QFuture<void> made = AppDatabase::instance().runWrite([](SqliteConnection& c) {
      c.insert(QStringLiteral("pp_pick_presets"),
               {{"name", QStringLiteral("图片水印")}, {"is_default", 0}, {"pick_mode", 0}, {"wm_enabled", 1}, {"wm_type", 1},
                {"wm_layout", 0}, {"wm_opacity", 60}, {"wm_text_color", 4294967295LL},
                {"wm_image_file", QStringLiteral("wm_custom.png")}});
    });
    made.waitForFinished();
  });
  ASSERT_NE(shell, nullptr);
  testing_support::settle(loopback_->setServerEnabled(true));
  ASSERT_TRUE(loopback_->isRunning());
  PpProjectPane* pane = e2e::showPickPane(shell, kNwPane);
  ASSERT_NE(pane, nullptr);
  PickPhotoPage* page = e2e::createPickProject(pane, top_, QStringLiteral("缺图客片"), shoot, QStringLiteral("图片水印"));
  ASSERT_NE(page, nullptr);
  PickPhotoController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->photoList().size() == kNwPhotos && !c->isLoading(); }, "the photos", 60000));
  const qint64 projectId = c->project().id;
  auto* bar = awaitChild<PickPhotoTitleBar>(page, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([bar] { return bar->shareButton()->isVisible(); }, "the share button", kStepMs));

  // Warned before the link goes out.
  PickRemoteQrDialogBody* share = openShareDialog(bar);
  ASSERT_NE(share, nullptr);
  ASSERT_TRUE(awaitCondition([share] { return share->watermarkWarning()->isVisible(); }, "the warning", kStepMs));
  EXPECT_TRUE(share->watermarkWarning()->text().contains(QStringLiteral("水印图片缺失")));
  shot(QStringLiteral("11_share_dialog_warns"));
  clickCentre(share->copyLongButton());
  const QString copied = QGuiApplication::clipboard()->text();
  const QString machine = QStringLiteral("http://[2001:db8::5]:9876/pick/%1?t=").arg(projectId);
  ASSERT_TRUE(copied.startsWith(machine)) << copied.toStdString();
  closeShareDialog(share);
  const QString guestLink = QStringLiteral("http://[::1]:%1/pick/%2?t=%3&wsPort=%4")
                                .arg(loopback_->httpPort())
                                .arg(projectId)
                                .arg(copied.mid(machine.size()))
                                .arg(loopback_->wsPort());

  // Every cell says so in its place; none is a broken picture.
  const QJsonObject look = openInBrowser(guestLink, QStringLiteral("12_guest_page_unavailable"));
  const QJsonArray cells = look.value("cells").toArray();
  ASSERT_EQ(cells.size(), kNwPhotos);
  for (const QJsonValue& cell : cells) {
    EXPECT_EQ(cell.toObject().value("unavailable").toString(), QStringLiteral("照片暂不可用"))
        << QJsonDocument(cell.toObject()).toJson().toStdString();
    EXPECT_FALSE(cell.toObject().value("loaded").toBool());
  }

  // The photographer picks the second photo, then renames its file.
  PickPhotoGridCanvas* canvas = page->grid()->canvas();
  const LocalPhotoPtr picked = c->photoList()[1];
  const int cell = int(canvas->photos().indexOf(picked));
  ASSERT_GE(cell, 0);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->checkButtonRect(cell).center().toPoint());
  ASSERT_TRUE(awaitCondition([&] { return picked->status == 1 && c->getSelectedCount() == 1; }, "the desktop's pick", kStepMs));
  const QString renamed = QDir(shoot).filePath(QStringLiteral("新娘_0002.jpg"));
  ASSERT_TRUE(QFile::rename(picked->path, renamed));
  ASSERT_TRUE(awaitCondition([&] { return picked->path == renamed; }, "the rename followed", kStepMs));
  EXPECT_TRUE(c->photoList().contains(picked));
  EXPECT_EQ(picked->status, 1);
  EXPECT_EQ(c->getSelectedCount(), 1);
  EXPECT_EQ(c->photoList().size(), kNwPhotos);
  shot(QStringLiteral("13_desktop_after_rename"));
  const QJsonObject after = lookFor(QStringLiteral("新娘_0002.jpg"), QStringLiteral("14_guest_page_after_rename"));
  int seen = 0;
  for (const QJsonValue& v : after.value("cells").toArray()) {
    const QJsonObject o = v.toObject();
    if (o.value("name").toString() != QStringLiteral("新娘_0002.jpg")) continue;
    ++seen;
    EXPECT_EQ(o.value("id").toInteger(), picked->id);
    EXPECT_TRUE(o.value("marked").toBool()) << "the customer sees the pick kept";
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(after.value("cells").toArray().size(), kNwPhotos);

  QFuture<QString> db = AppDatabase::instance().databasePath();
  ASSERT_TRUE(awaitCondition([&] { return db.isFinished(); }, "the database path", kStepMs));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("sqlite3"),
                                        {db.result(), QStringLiteral("SELECT id, status FROM pp_images WHERE project_id = %1 "
                                                                     "AND name = '新娘_0002.jpg'")
                                                          .arg(projectId)})
                .trimmed(),
            QStringLiteral("%1|1").arg(picked->id));
}

}  // namespace
}  // namespace zv
