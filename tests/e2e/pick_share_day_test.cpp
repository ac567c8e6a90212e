// The two sharing dialogs of a pick project from the pick page's title bar
// of the real program, against the online service stand-in: "选片分享"
// shows and copies the guest link, changes its validity and the long edge,
// and revokes it; "交付分享" refuses to copy without a folder, takes one
// from the folder picker, copies and revokes. The failures name their
// causes in Chinese. Screenshots in screenshots/e2e_pick_share.
#include "day_walk_support.h"
#include "database/temp_database_fixture.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "loopback_pick_server.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/slider/custom_slider.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/share/pick_share_dialogs.h"
#include "service/pick_server/ipv6_address.h"
#include "service/pick_server/server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>

namespace zv {
namespace {

using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::awaitChild;
using testing_support::awaitCondition;

void shareShot(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_share/") + name); }

class PickShareDay : public e2e::DayWalk {
 protected:
  PickShareDay() : DayWalk(QStringLiteral("pick_share_day")) {}
  void TearDown() override { loopback_.release(); }
  bool infoShown(InfoBarSeverity severity, const QString& text) {
    return awaitCondition([&] { return testing_support::shownInfoBarTexts(top_, severity).contains(text); },
                          text.toUtf8().constData(), kStepMs);
  }
  // The menu's entry, and the dialog body it opens once loaded.
  template <typename Body>
  Body* openFromMenu(PickPhotoTitleBar* bar, const char* entry) {
    if (!awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); }, "the last dialog gone",
                        kStepMs)) {
      return nullptr;
    }
    QPushButton* button = menuEntry(bar, entry);
    if (!button) return nullptr;
    shareShot(bar->shareFlyout()->openFlyout(), QStringLiteral("00_share_menu"));
    clickCentre(button);
    Body* body = awaitChild<Body>(top_, {}, kStepMs);
    if (!body || !awaitCondition([body] { return body->loaded(); }, "the dialog loaded", kStepMs)) return nullptr;
    QTest::qWait(300);
    return body;
  }
  // The share menu opened from the bar, and one of its entries.
  QPushButton* menuEntry(PickPhotoTitleBar* bar, const char* entry) {
    clickCentre(bar->shareButton());
    if (!awaitCondition([bar] { return bar->shareFlyout()->openFlyout() != nullptr; }, "the share menu", kStepMs)) {
      return nullptr;
    }
    return awaitChild<QPushButton>(bar->shareFlyout()->openFlyout(), QString::fromLatin1(entry), kStepMs);
  }
  bool closed() {
    return awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); }, "the dialog closed",
                          kStepMs);
  }

  e2e::LoopbackPickServer loopback_;
};

TEST_F(PickShareDay, BothSharingDialogsShowCopyChangeAndRevokeTheirLinksFromThePickTitleBar) {
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("1"));
  service_.setIpv6Ping(true);
  App* shell = startAndLogIn([this] { loopback_.swapIn(); });
  ASSERT_NE(shell, nullptr);
  testing_support::settle(loopback_->setServerEnabled(true));
  ASSERT_TRUE(loopback_->isRunning());

  const QString shoot = work_.filePath(QStringLiteral("shoot"));
  ASSERT_TRUE(QDir().mkpath(shoot));
  PpProjectRepository projects;
  const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("婚礼分享"), shoot, std::nullopt));
  testing_support::awaitResult(PpSettingsRepository().createProjectSettingsFromDefaultPickPreset(id));
  const std::optional<PpProject> project = testing_support::awaitResult(projects.getProject(id));
  ASSERT_TRUE(project.has_value());
  openPickPhotoPage(shell->currentPane(), *project);
  auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  auto* bar = awaitChild<PickPhotoTitleBar>(page, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([bar] { return bar->shareButton()->isVisible(); }, "the share button", kStepMs));

  // "选片分享": the guest link, copied; another period keeps it.
  auto* pick = openFromMenu<PickRemoteQrDialogBody>(bar, "pickShareRemoteEntry");
  ASSERT_NE(pick, nullptr);
  const QString guestLink = pick->longUrl().value_or(QString());
  EXPECT_TRUE(guestLink.startsWith(QStringLiteral("http://[2001:db8::5]:9876/pick/%1?t=").arg(id))) << guestLink.toStdString();
  EXPECT_EQ(pick->validity(), 1);
  EXPECT_TRUE(pick->validityButton(1)->isChecked());
  EXPECT_EQ(pick->thumbMax(), 1280);
  shareShot(top_, QStringLiteral("01_pick_share"));
  clickCentre(pick->copyIcon());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("已复制")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), pick->url());
  clickCentre(pick->validityButton(2));
  ASSERT_TRUE(awaitCondition([&] { return pick->validity() == 2; }, "seven days", kStepMs));
  EXPECT_EQ(pick->longUrl(), guestLink);
  EXPECT_EQ(testing_support::awaitResult(projects.getRemotePickTokenValidity(id)), 2);
  // A typed long edge beyond the range is stored as 4000.
  CustomSlider* slider = pick->slider();
  slider->startEditingValue();
  slider->editor()->setText(QStringLiteral("4500"));
  slider->applyEditedValue();
  ASSERT_TRUE(awaitCondition([&] { return testing_support::awaitResult(projects.getRemotePickThumbMaxEdge(id)) == 4000; },
                             "the edge stored", kStepMs));
  shareShot(top_, QStringLiteral("02_pick_share_seven_days"));
  // Revoked: closed with its text; the next opening has a new link and "3天".
  clickCentre(pick->invalidateButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("链接已失效")));
  ASSERT_TRUE(closed());
  QTest::qWait(300);
  shareShot(top_, QStringLiteral("03_pick_link_revoked"));
  pick = openFromMenu<PickRemoteQrDialogBody>(bar, "pickShareRemoteEntry");
  ASSERT_NE(pick, nullptr);
  EXPECT_NE(pick->longUrl(), guestLink);
  EXPECT_TRUE(pick->validityButton(1)->isChecked());
  EXPECT_EQ(pick->thumbMax(), 4000);
  clickCentre(pick->copyButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("已复制链接")));
  ASSERT_TRUE(closed());

  // "交付分享": nothing is copied without a folder.
  auto* deliver = openFromMenu<PickDeliveryDialogBody>(bar, "pickShareDeliveryEntry");
  ASSERT_NE(deliver, nullptr);
  EXPECT_TRUE(deliver->longUrl().value_or(QString()).startsWith(QStringLiteral("http://[2001:db8::5]:9876/deliver/%1?t=").arg(id)));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  clickCentre(deliver->copyButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning, QStringLiteral("请先指定文件夹")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_FALSE(top_->findChildren<PickDeliveryDialogBody*>().isEmpty());
  shareShot(top_, QStringLiteral("04_deliver_no_folder"));
  // The home folder is refused; a folder of deliveries is taken.
  e2e::answerNextFolderPicker(QDir::homePath());
  clickCentre(deliver->pickButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning,
                        QStringLiteral("不能交付该文件夹：主目录、根目录和系统文件夹不能共享，请选择存放交付文件的文件夹")));
  EXPECT_FALSE(deliver->hasDeliveryFolder());
  const QString finished = work_.filePath(QStringLiteral("交付成片"));
  ASSERT_TRUE(QDir().mkpath(finished));
  e2e::answerNextFolderPicker(finished);
  clickCentre(deliver->pickButton());
  ASSERT_TRUE(awaitCondition([&] { return deliver->folder() == finished; }, "the folder chosen", kStepMs));
  EXPECT_EQ(testing_support::awaitResult(projects.getRemoteDeliveryRootPath(id)), finished);
  QTest::qWait(300);
  shareShot(top_, QStringLiteral("05_deliver_folder"));
  clickCentre(deliver->copyButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("已复制链接")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), deliver->url());
  ASSERT_TRUE(closed());
  deliver = openFromMenu<PickDeliveryDialogBody>(bar, "pickShareDeliveryEntry");
  ASSERT_NE(deliver, nullptr);
  const std::optional<QString> deliveryLink = deliver->longUrl();
  clickCentre(deliver->invalidateButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("链接已失效")));
  ASSERT_TRUE(closed());
  deliver = openFromMenu<PickDeliveryDialogBody>(bar, "pickShareDeliveryEntry");
  ASSERT_NE(deliver, nullptr);
  EXPECT_NE(deliver->longUrl(), deliveryLink);
  EXPECT_EQ(deliver->folder(), finished);
  EXPECT_TRUE(deliver->validityButton(1)->isChecked());
  popCurrentRoute(deliver);
  ASSERT_TRUE(closed());

  // Failures name their cause: no global address, then a stopped server.
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{}; });
  clickCentre(menuEntry(bar, "pickShareRemoteEntry"));
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning, QStringLiteral("未检测到全局 IPv6，无法生成远程链接")));
  QTest::qWait(400);
  shareShot(top_, QStringLiteral("06_no_address"));
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  ASSERT_TRUE(awaitCondition([this] { return testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning).isEmpty(); },
                             "the warning gone", kStepMs));
  testing_support::settle(loopback_->stop());
  clickCentre(menuEntry(bar, "pickShareDeliveryEntry"));
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning, QStringLiteral("请先开启远程服务")));
  QTest::qWait(400);
  shareShot(top_, QStringLiteral("07_server_stopped"));
  EXPECT_TRUE(top_->findChildren<PickShareDialogBody*>().isEmpty());
}

}  // namespace
}  // namespace zv
