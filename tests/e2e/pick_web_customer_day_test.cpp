// A customer picks in a browser while the photographer watches the real
// program: the pick page is opened from the rail's pick pane over four
// 24-megapixel photos made here, its "选片分享" dialog gives the full guest
// link, and headless Chromium opens it on the loopback address (the machine
// has no global one; a seam names 2001:db8::5 as the machine's). After each
// of the customer's checks the desktop draws that cell checked and the
// title bar and the dock count it; after the customer's confirmation the
// dock shows the pick confirmed and sqlite3 reads it. The interface
// thread's gaps are measured while the thumbnails go out and the picks
// arrive. Screenshots in screenshots/e2e_pick_web_customer.
#include "browser_script.h"
#include "day_walk_support.h"
#include "pick_grid_settled.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "loopback_pick_server.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "database/temp_database_fixture.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/dock/pick_floating_dock.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/share/pick_share_dialogs.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "constants/theme.h"
#include "real_size_photo_files.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "tool_output.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTextDocument>

#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using e2e::pickGridSettled;

constexpr int kWebDayPane = 0;
constexpr int kWebDayPhotos = 4;
constexpr int kWebDayLoadMs = 240000;
// A step of the browser: Chromium starting, or 24 MP thumbnails made on a
// slow machine.
constexpr int kWebDayBrowserStepMs = 180000;

void wcShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_web_customer/") + name);
}

class PickWebCustomerDay : public e2e::DayWalk {
 protected:
  PickWebCustomerDay() : DayWalk(QStringLiteral("pick_web_customer_day")) {}
  void TearDown() override {
    browser_.close();
    loopback_.release();
  }

  // Four 24-megapixel photos of different hues, DSC_0001.jpg to DSC_0004.jpg.
  QString writeShoot() {
    const QString folder = work_.filePath(QStringLiteral("客片"));
    QDir().mkpath(folder);
    for (int i = 0; i < kWebDayPhotos; ++i) {
      const QString path = QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
      if (!testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(i * 70), path, 90)) return {};
    }
    return folder;
  }

  // The browser's next step, the meter running while it comes.
  QJsonObject nextStep(const char* what) {
    meter_.start();
    const bool came = browser_.awaitLine(what, kWebDayBrowserStepMs);
    meter_.stop();
    worst_.add(meter_.worstTurns());
    held_ = std::max(held_, meter_.heldGapMs());
    return browser_.takeLine(what, came);
  }
  void goOn() { browser_.write("next\n"); }

  // Pixels of the accent green inside cell [index]'s check button, as the
  // canvas draws it now.
  static int greenInCheckButton(PickPhotoGridCanvas* canvas, int index) {
    const QImage shot = canvas->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QRect r = canvas->checkButtonRect(index).toAlignedRect();
    const QColor green = theme::kAccentGreen;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
        if (std::abs(c.red() - green.red()) + std::abs(c.green() - green.green()) + std::abs(c.blue() - green.blue()) < 30) ++n;
      }
    }
    return n;
  }

  static QString plain(const QString& rich) {
    QTextDocument d;
    d.setHtml(rich);
    return d.toPlainText().simplified();
  }

  e2e::LoopbackPickServer loopback_;
  e2e::BrowserScript browser_;
  testing_support::EventLoopGapMeter meter_;
  testing_support::WorstTurns worst_;
  qint64 held_ = 0;
};

TEST_F(PickWebCustomerDay, TheDesktopPageFollowsACustomerPickingAndConfirmingInABrowser) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/chromedriver"))) << "chromium-driver is part of the set-up";
  const QString shoot = writeShoot();
  ASSERT_FALSE(shoot.isEmpty());
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("1"));
  service_.setIpv6Ping(true);
  App* shell = startAndLogIn([this] {
    loopback_.swapIn();
    // A check-mode preset with a tiled text watermark, as the preset manager stores it.
    QFuture<void> made = AppDatabase::instance().runWrite([](SqliteConnection& c) {
      c.insert(QStringLiteral("pp_pick_presets"),
               {{"name", QStringLiteral("勾选客片")}, {"is_default", 0}, {"pick_mode", 0}, {"wm_enabled", 1}, {"wm_type", 0},
                {"wm_layout", 1}, {"wm_opacity", 55}, {"wm_text", QStringLiteral("样片")}, {"wm_text_color", 4294967295LL}});
    });
    made.waitForFinished();
  });
  ASSERT_NE(shell, nullptr);
  testing_support::settle(loopback_->setServerEnabled(true));
  ASSERT_TRUE(loopback_->isRunning());

  // The project, made from the rail's pane; its page opens on the grid.
  auto* pane = e2e::openRailPane<PpProjectPane>(shell, kWebDayPane, "pick pane");
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pane->isVisible(); }, "pane shown", kStepMs));
  QFuture<void> asked = pane->openPickCreateDialog(QStringLiteral("婚礼客选"), shoot, std::nullopt);
  ASSERT_TRUE(awaitCondition([&] { return asked.isFinished(); }, "create dialog asked", kStepMs));
  auto* presets = awaitChild<QComboBox>(top_, QStringLiteral("ppCreatePickPreset"), kStepMs);
  ASSERT_NE(presets, nullptr);
  ASSERT_TRUE(awaitCondition([presets] { return presets->findText(QStringLiteral("勾选客片")) >= 0; }, "the presets", kStepMs));
  // Chosen from the keyboard, as a user steps through the list.
  const int checkPreset = presets->findText(QStringLiteral("勾选客片"));
  presets->setFocus();
  for (int step = 0; presets->currentIndex() != checkPreset && step < 10; ++step) {
    QTest::keyClick(presets, presets->currentIndex() < checkPreset ? Qt::Key_Down : Qt::Key_Up);
  }
  ASSERT_EQ(presets->currentIndex(), checkPreset);
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("ppCreateProjectButton"), kStepMs));
  auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pickGridSettled(page); }, "the grid's pictures", kWebDayLoadMs));
  PickPhotoController* c = page->controller();
  PickPhotoGridCanvas* canvas = page->grid()->canvas();
  ASSERT_EQ(canvas->photos().size(), kWebDayPhotos);
  const qint64 projectId = c->project().id;
  auto* bar = awaitChild<PickPhotoTitleBar>(page, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([bar] { return bar->shareButton()->isVisible(); }, "the share button", kStepMs));

  // The full guest link from "选片分享", as the photographer copies it.
  clickCentre(bar->shareButton());
  ASSERT_TRUE(awaitCondition([bar] { return bar->shareFlyout()->openFlyout() != nullptr; }, "the share menu", kStepMs));
  clickCentre(awaitChild<QPushButton>(bar->shareFlyout()->openFlyout(), QStringLiteral("pickShareRemoteEntry"), kStepMs));
  auto* share = awaitChild<PickRemoteQrDialogBody>(top_, {}, kStepMs);
  ASSERT_NE(share, nullptr);
  ASSERT_TRUE(awaitCondition([share] { return share->loaded() && share->copyLongButton()->isVisible(); }, "the dialog loaded",
                             kStepMs));
  clickCentre(share->copyLongButton());
  const QString copied = QGuiApplication::clipboard()->text();
  const QString machine = QStringLiteral("http://[2001:db8::5]:9876/pick/%1?t=").arg(projectId);
  ASSERT_TRUE(copied.startsWith(machine)) << copied.toStdString();
  popCurrentRoute(share);
  ASSERT_TRUE(awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); }, "the dialog closed",
                             kStepMs));
  const QString guestLink = QStringLiteral("http://[::1]:%1/pick/%2?t=%3&wsPort=%4")
                                .arg(loopback_->httpPort())
                                .arg(projectId)
                                .arg(copied.mid(machine.size()))
                                .arg(loopback_->wsPort());

  // The customer picks the second and the fourth photo, then confirms.
  const QList<LocalPhotoPtr> photos = canvas->photos();
  const QList<int> picks{1, 3};
  const QString shots = testing_support::screenshotFolder() + QStringLiteral("/e2e_pick_web_customer");
  QDir().mkpath(shots);
  const QJsonObject cfg{{"pick", guestLink}, {"picks", QJsonArray{photos[picks[0]]->id, photos[picks[1]]->id}}, {"shots", shots}};
  browser_.start(QStringLiteral("chromium_pick_follow.py"), cfg);
  const QJsonObject opened = nextStep("the page opened in the browser");
  ASSERT_EQ(opened.value("step").toString(), QStringLiteral("opened"));
  EXPECT_EQ(opened.value("mode").toString(), QStringLiteral("勾选模式"));
  EXPECT_EQ(opened.value("thumbs").toArray().size(), kWebDayPhotos);
  EXPECT_FALSE(page->dock()->isVisible());
  wcShot(top_, QStringLiteral("01_before_the_customer"));
  goOn();

  // The cell of a photo as the canvas holds it now (a reload replaces the photos).
  const auto cellOf = [&](qint64 id) {
    for (int i = 0; i < int(canvas->photos().size()); ++i)
      if (canvas->photos()[i]->id == id) return i;
    return -1;
  };
  for (int n = 1; n <= int(picks.size()); ++n) {
    const qint64 id = photos[picks[n - 1]]->id;
    const QJsonObject picked = nextStep("a customer's check");
    ASSERT_EQ(picked.value("step").toString(), QStringLiteral("picked"));
    ASSERT_EQ(picked.value("id").toInteger(), id);
    ASSERT_TRUE(awaitCondition(
        [&] {
          const int cell = cellOf(id);
          return cell >= 0 && canvas->photos()[cell]->status == 1 && c->getSelectedCount() == n && page->dock()->isVisible() &&
                 bar->conditionBox()->itemText(bar->conditionBox()->findData(1)) == QStringLiteral("已选照片 %1").arg(n);
        },
        "the desktop following the check", kStepMs));
    EXPECT_EQ(plain(page->dock()->countLabel()->text()), QStringLiteral("已选 %1 / %2").arg(n).arg(kWebDayPhotos))
        << plain(page->dock()->countLabel()->text()).toStdString();
    EXPECT_EQ(picked.value("count").toString(), QStringLiteral("已选 %1 / %2").arg(n).arg(kWebDayPhotos));
    // Drawn: the customer's cells checked, the others not.
    for (int i = 0; i < kWebDayPhotos; ++i) {
      const int cell = cellOf(photos[i]->id);
      const int green = greenInCheckButton(canvas, cell);
      EXPECT_EQ(green > 100, picks.mid(0, n).contains(i)) << photos[i]->name.toStdString() << ": " << green
                                                           << " green pixels after " << n << " checks";
    }
    wcShot(top_, QStringLiteral("0%1_customer_checked_%2").arg(n + 1).arg(n));
    goOn();
  }

  const QJsonObject confirmed = nextStep("the customer's confirmation");
  ASSERT_EQ(confirmed.value("step").toString(), QStringLiteral("confirmed"));
  EXPECT_EQ(confirmed.value("phase").toString(), QStringLiteral("已选片"));
  ASSERT_TRUE(awaitCondition([&] { return c->project().pickPhase == kPpPhasePicked && page->dock()->revokeButton()->isVisible(); },
                             "the desktop following the confirmation", kStepMs));
  EXPECT_FALSE(page->dock()->confirmButton()->isVisible());
  wcShot(top_, QStringLiteral("04_customer_confirmed"));
  goOn();
  ASSERT_TRUE(
      awaitCondition([&] { return browser_.process().state() == QProcess::NotRunning; }, "the browser closed", kStepMs));
  EXPECT_EQ(browser_.process().exitCode(), 0) << browser_.process().readAllStandardError().toStdString();

  QFuture<QString> db = AppDatabase::instance().databasePath();
  ASSERT_TRUE(awaitCondition([&] { return db.isFinished(); }, "the database path", kStepMs));
  EXPECT_EQ(testing_support::toolOutput(
                QStringLiteral("sqlite3"),
                {db.result(), QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM pp_images WHERE project_id = %1 "
                                             "AND status = 1 ORDER BY name); SELECT pick_phase FROM pp_projects WHERE id = %1;")
                                  .arg(projectId)})
                .trimmed(),
            QStringLiteral("%1,%2\n2").arg(photos[picks[0]]->name, photos[picks[1]]->name));
  std::printf("[pick web customer] thumbnails out and picks in: busiest interface turn %lld ms, longest wall-clock gap %lld ms, "
              "held %lld ms\n",
              static_cast<long long>(worst_.busiestMs), static_cast<long long>(worst_.longestMs),
              static_cast<long long>(held_));
  zv::testing_support::expectNoFreeze("pick web customer day", "thumbnails out and picks in", worst_);
  // What the wall clock holds beyond the wait for a processor, which the
  // machine's other work (Chromium here, other builds in CI) decides. Under
  // xcb a wait on the display server, itself waiting for a processor,
  // counts as held, so it is only printed there.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    EXPECT_LE(held_, 50) << "longest wall-clock gap " << worst_.longestMs << " ms";
  }
}

}  // namespace
}  // namespace zv
