// The two sharing dialogs of a pick project from the pick page's title bar
// of the real program, against the online service stand-in: "选片分享"
// shows and copies the guest link, changes its validity and the long edge,
// and revokes it; "交付分享" refuses to copy without a folder, takes one
// from the folder picker, copies and revokes. The failures name their
// causes in Chinese. With the database held while a dialog loads, only
// what the dialog allows before its load step reacts, and the load step
// keeps the opener's short link unless the token changed meanwhile.
// Screenshots in screenshots/e2e_pick_share.
#include "day_walk_support.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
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
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/server.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>

namespace zv {
namespace {

using namespace e2e::walk_names;

void shareShot(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_share/") + name); }

class PickShareDay : public e2e::DayWalk {
 protected:
  PickShareDay() : DayWalk(QStringLiteral("pick_share_day")) {}
  void SetUp() override {
    DayWalk::SetUp();
    // The moment an opener asks for its short link, its own reads and
    // writes are done and the dialog's load step is not started yet.
    service_.setRequestObserver([this](const standin::HttpRequest& r) {
      if (r.path != QLatin1String("/s/") || !hold_armed_) return;
      hold_armed_ = false;
      held_ = AppDatabase::instance().runWrite([gate = gate_](SqliteConnection&) {
        // Bounded: a failed walk must not leave the database held for good.
        [[maybe_unused]] const bool released = gate->tryAcquire(1, 120000);
      });
      if (meanwhile_) meanwhile_();
    });
  }
  void TearDown() override {
    releaseLoad();
    loopback_.release();
  }
  // Holds the database from the next opener's short-link request on, so
  // the dialog's load step waits until releaseLoad(); [meanwhile] runs just
  // after the hold is queued (what it writes, the load step sees).
  void holdNextLoad(std::function<void()> meanwhile = {}) {
    meanwhile_ = std::move(meanwhile);
    hold_armed_ = true;
  }
  void releaseLoad() {
    if (held_.isValid() && !held_.isFinished()) gate_->release();
  }

  // The program logged in with the server on, and the pick page of a new
  // project [id]; its title bar once the share button shows.
  PickPhotoTitleBar* openProjectPage(qint64& id) {
    setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
    service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("1"));
    service_.setIpv6Ping(true);
    App* shell = startAndLogIn([this] { loopback_.swapIn(); });
    if (!shell) return nullptr;
    testing_support::settle(loopback_->setServerEnabled(true));
    if (!loopback_->isRunning()) {
      ADD_FAILURE() << "the pick server did not start";
      return nullptr;
    }
    const QString shoot = work_.filePath(QStringLiteral("shoot"));
    QDir().mkpath(shoot);
    PpProjectRepository projects;
    id = testing_support::awaitResult(projects.createProject(QStringLiteral("婚礼分享"), shoot, std::nullopt));
    testing_support::awaitResult(PpSettingsRepository().createProjectSettingsFromDefaultPickPreset(id));
    const std::optional<PpProject> project = testing_support::awaitResult(projects.getProject(id));
    if (!project) {
      ADD_FAILURE() << "no project row";
      return nullptr;
    }
    openPickPhotoPage(shell->currentPane(), *project);
    auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
    if (!page) return nullptr;
    auto* bar = awaitChild<PickPhotoTitleBar>(page, {}, kStepMs);
    if (!bar || !awaitCondition([bar] { return bar->shareButton()->isVisible(); }, "the share button", kStepMs)) {
      return nullptr;
    }
    return bar;
  }
  bool infoShown(InfoBarSeverity severity, const QString& text) {
    return awaitCondition([&] { return testing_support::shownInfoBarTexts(top_, severity).contains(text); },
                          text.toUtf8().constData(), kStepMs);
  }
  // The menu's entry, and the dialog body it opens once loaded.
  template <typename Body>
  Body* openFromMenu(PickPhotoTitleBar* bar, const char* entry, bool untilLoaded = true) {
    if (!awaitCondition([this] { return top_->findChildren<PickShareDialogBody*>().isEmpty(); }, "the last dialog gone",
                        kStepMs)) {
      return nullptr;
    }
    QPushButton* button = menuEntry(bar, entry);
    if (!button) return nullptr;
    shareShot(bar->shareFlyout()->openFlyout(), QStringLiteral("00_share_menu"));
    clickCentre(button);
    Body* body = awaitChild<Body>(top_, {}, kStepMs);
    if (!body || (untilLoaded && !awaitCondition([body] { return body->loaded(); }, "the dialog loaded", kStepMs))) {
      return nullptr;
    }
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
  std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
  QFuture<void> held_;
  bool hold_armed_ = false;
  std::function<void()> meanwhile_;
};

TEST_F(PickShareDay, BothSharingDialogsShowCopyChangeAndRevokeTheirLinksFromThePickTitleBar) {
  qint64 id = 0;
  PickPhotoTitleBar* bar = openProjectPage(id);
  ASSERT_NE(bar, nullptr);
  PpProjectRepository projects;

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

TEST_F(PickShareDay, OnlyTheAllowedControlsReactBeforeTheLoadStepWhichKeepsTheOpenersShortLinkUnlessTheTokenChanged) {
  qint64 id = 0;
  PickPhotoTitleBar* bar = openProjectPage(id);
  ASSERT_NE(bar, nullptr);
  PpProjectRepository projects;
  const QString shortLink = service_.baseUrl() + QStringLiteral("/s/12345");
  const auto shortLinkAsks = [this] { return service_.requestsTo(QStringLiteral("/s/")).size(); };
  const auto stillOpen = [this](PickShareDialogBody* body) { return top_->findChildren<PickShareDialogBody*>().contains(body); };

  // "选片分享" while loading: the slider, the periods and "失效链接" do not
  // react; the copy icon copies the opener's short link.
  holdNextLoad();
  auto* pick = openFromMenu<PickRemoteQrDialogBody>(bar, "pickShareRemoteEntry", false);
  ASSERT_NE(pick, nullptr);
  const qsizetype asked = shortLinkAsks();
  const std::optional<QString> openersLong = pick->longUrl();
  EXPECT_EQ(pick->url(), shortLink);
  ASSERT_FALSE(pick->loaded());
  EXPECT_FALSE(pick->slider()->isEnabledSlider());
  EXPECT_FALSE(pick->invalidateButton()->isEnabled());
  for (int code = 0; code <= 4; ++code) EXPECT_FALSE(pick->validityButton(code)->isEnabled()) << code;
  QWidget* track = reinterpret_cast<QWidget*>(pick->slider()->track());
  QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(track->width() - 4, track->height() / 2));
  clickCentre(pick->validityButton(3));
  clickCentre(pick->invalidateButton());
  QTest::qWait(500);
  EXPECT_TRUE(stillOpen(pick));
  EXPECT_EQ(pick->thumbMax(), 1280);
  EXPECT_EQ(pick->validity(), 1);
  EXPECT_FALSE(testing_support::shownInfoBarTexts(top_, InfoBarSeverity::success).contains(QStringLiteral("链接已失效")));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  clickCentre(pick->copyIcon());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("已复制")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shortLink);
  shareShot(top_, QStringLiteral("08_pick_share_loading"));
  // Loaded: the same long link, so the opener's short link without asking again.
  releaseLoad();
  ASSERT_TRUE(awaitCondition([pick] { return pick->loaded(); }, "the dialog loaded", kStepMs));
  EXPECT_EQ(pick->longUrl(), openersLong);
  EXPECT_EQ(pick->url(), shortLink);
  EXPECT_EQ(shortLinkAsks(), asked);
  EXPECT_TRUE(pick->slider()->isEnabledSlider());
  EXPECT_TRUE(pick->validityButton(1)->isChecked());
  EXPECT_EQ(testing_support::awaitResult(projects.getRemotePickTokenValidity(id)), 1);
  EXPECT_EQ(testing_support::awaitResult(projects.getRemotePickThumbMaxEdge(id)), 1280);
  // Typed long edges outside 500..4000 are shown and stored at the nearer end.
  struct TypedEdge {
    const char* typed;
    int kept;
  };
  CustomSlider* slider = pick->slider();
  for (const TypedEdge& t : {TypedEdge{"300", 500}, TypedEdge{"4500", 4000}}) {
    slider->startEditingValue();
    slider->editor()->setText(QString::fromLatin1(t.typed));
    slider->applyEditedValue();
    EXPECT_TRUE(awaitCondition([&] { return testing_support::awaitResult(projects.getRemotePickThumbMaxEdge(id)) == t.kept; },
                               "the edge stored", kStepMs))
        << t.typed;
    EXPECT_EQ(slider->valueText(), QString::number(t.kept)) << t.typed;
    EXPECT_EQ(pick->thumbMax(), t.kept) << t.typed;
    if (t.kept == 500) shareShot(top_, QStringLiteral("09_pick_share_edge_500"));
  }
  popCurrentRoute(pick);
  ASSERT_TRUE(closed());

  // "复制链接" works while loading and closes the dialog; the load step
  // that finishes afterwards shows nothing.
  holdNextLoad();
  pick = openFromMenu<PickRemoteQrDialogBody>(bar, "pickShareRemoteEntry", false);
  ASSERT_NE(pick, nullptr);
  ASSERT_FALSE(pick->loaded());
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  clickCentre(pick->copyButton());
  ASSERT_TRUE(infoShown(InfoBarSeverity::success, QStringLiteral("已复制链接")));
  ASSERT_TRUE(closed());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shortLink);
  releaseLoad();
  ASSERT_TRUE(awaitCondition([this] { return held_.isFinished(); }, "the hold released", kStepMs));
  QTest::qWait(500);
  EXPECT_TRUE(top_->findChildren<PickShareDialogBody*>().isEmpty());

  // A token changed while the dialog loads: a new short link for the new long one.
  const QByteArray otherShortId = R"({"code":"0000","message":"成功","data":{"shortId":67890}})";
  QFuture<void> revoked;
  holdNextLoad([&] {
    // Queued behind the hold, not waited for here.
    revoked = projects.setRemotePickToken(id, QString(), QDateTime::currentMSecsSinceEpoch() - 1);
    service_.queueFault(QStringLiteral("/s/"), standin::HttpResponse::json(otherShortId));
  });
  pick = openFromMenu<PickRemoteQrDialogBody>(bar, "pickShareRemoteEntry", false);
  ASSERT_NE(pick, nullptr);
  const std::optional<QString> staleLong = pick->longUrl();
  const qsizetype askedBefore = shortLinkAsks();
  EXPECT_EQ(pick->url(), shortLink);
  releaseLoad();
  ASSERT_TRUE(awaitCondition([pick] { return pick->loaded(); }, "the dialog loaded", kStepMs));
  EXPECT_TRUE(revoked.isFinished());
  EXPECT_NE(pick->longUrl(), staleLong);
  EXPECT_EQ(pick->url(), service_.baseUrl() + QStringLiteral("/s/67890"));
  ASSERT_EQ(shortLinkAsks(), askedBefore + 1);
  EXPECT_EQ(QJsonDocument::fromJson(service_.requestsTo(QStringLiteral("/s/")).last().body).object().value("url").toString(),
            pick->longUrl().value_or(QString()));
  shareShot(top_, QStringLiteral("10_pick_share_new_token"));
  popCurrentRoute(pick);
  ASSERT_TRUE(closed());

  // "交付分享" while loading: no control reacts, not even the copy icon.
  holdNextLoad();
  auto* deliver = openFromMenu<PickDeliveryDialogBody>(bar, "pickShareDeliveryEntry", false);
  ASSERT_NE(deliver, nullptr);
  ASSERT_FALSE(deliver->loaded());
  for (QPushButton* b : {deliver->copyIcon(), deliver->copyButton(), deliver->invalidateButton(), deliver->pickButton()}) {
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  }
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  clickCentre(deliver->copyIcon());
  clickCentre(deliver->copyButton());
  QTest::qWait(500);
  EXPECT_TRUE(stillOpen(deliver));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_TRUE(testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning).isEmpty());
  shareShot(top_, QStringLiteral("11_deliver_loading"));
  releaseLoad();
  ASSERT_TRUE(awaitCondition([deliver] { return deliver->loaded() && deliver->copyButton()->isEnabled(); },
                             "the dialog loaded", kStepMs));
  clickCentre(deliver->copyIcon());
  ASSERT_TRUE(infoShown(InfoBarSeverity::warning, QStringLiteral("请先指定文件夹")));
  popCurrentRoute(deliver);
  ASSERT_TRUE(closed());
}

}  // namespace
}  // namespace zv
