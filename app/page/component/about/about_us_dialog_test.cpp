/*
 * Tests the about dialog end to end against a local test service, and the logo drawing by its
 * pixels. The fixture routes web links into a recording object, points the help document cache at
 * the service and creates the controller the update check needs; TearDown undoes this so that no
 * handler or cached list reaches the next test. Tests write settings to the store, open the dialog
 * through its public function, click its buttons and wait for the asynchronous outcome as a
 * message bar, a second route or a recorded link.
 */
#include "controller/app_controller/app_controller.h"
#include "widget_probe.h"
#include "online_service/backend_test_env.h"
#include "page/component/about/about_us_dialog.h"
#include "page/component/about/app_logo.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "service/api/helper_docs_cache.h"

#include <QDate>
#include <QtMath>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace zv {

namespace {

// Receives links in place of the browser. QDesktopServices calls the slot by its name, "open", so
// the class needs Q_OBJECT and the slot must keep that name and its QUrl parameter.
class BrowserCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

class AboutUsDialogTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    SessionHooks::setLogoutHandler({});
    // The stand-in serves its help documents over plain HTTP on loopback.
    for (const char* scheme : {"https", "http"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    // The cache is shared by the whole process, hence the reset here and again in TearDown. The
    // loader asks for base() when it runs, not when it is installed.
    HelperDocsCache::instance().testingReset([this] { return HelperService(base()).getDocs(); });
    window.resize(1000, 700);
    window.show();
    controller = new AppController(AppControllerServices::process([this] { return base(); }));
  }
  void TearDown() override {
    // Dialogs are closed while the controller still exists, since their handlers may refer to it.
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
    delete controller.data();
    HelperDocsCache::instance().testingReset();
    for (const char* scheme : {"https", "http"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    BackendTestEnv::TearDown();
  }

  // Events are processed once so that the route can settle before the search. The result is the
  // dialog in the topmost route, or null when no route is open or the topmost one holds something
  // else.
  AboutUsDialog* open() {
    showAboutUsDialog(&window);
    QCoreApplication::processEvents();
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(&window);
    return routes.isEmpty() ? nullptr : routes.last()->findChild<AboutUsDialog*>();
  }
  // Gathers the texts of the bars with the given severity; an entry whose card is not an
  // InfoBarCard is passed over.
  QStringList bars(InfoBarSeverity severity) const {
    QStringList out;
    for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (card && card->severity() == severity) out << card->content();
    }
    return out;
  }

  BrowserCatcher browser;
  QWidget window;
  QPointer<AppController> controller;
};

TEST_F(AboutUsDialogTest, ShowsTheStoredVersionNameAndTheNotice) {
  // Written before open(), because the label is filled in the constructor and does not follow the
  // store.
  store->write(QStringLiteral("versionName"), QStringLiteral("2.3.1"));
  AboutUsDialog* about = open();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->versionLabel()->text(), QStringLiteral("2.3.1"));
  EXPECT_TRUE(about->noticeLabel()->text().contains(QString::number(QDate::currentDate().year())));
  EXPECT_TRUE(about->noticeLabel()->text().contains(QStringLiteral("卓维克")));
  EXPECT_EQ(about->width(), 500);
  testing_support::saveScreenshot(&window, QStringLiteral("about_us_dialog"));
  // The first dialog is closed and a new one opened, since the notice too is read only during
  // construction.
  DialogRoute::openRoutes(&window).last()->pop();

  store->write(QString::fromLatin1(kAboutLegalNoticeKey), QStringLiteral("© 2031 测试工作室"));
  about = open();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->noticeLabel()->text(), QStringLiteral("© 2031 测试工作室"));
}

TEST_F(AboutUsDialogTest, CheckForUpdatesIsTheRequestedCheck) {
  // The stand-in publishes build 100.
  store->write(QStringLiteral("version"), QStringLiteral("100"));
  AboutUsDialog* about = open();
  ASSERT_TRUE(about);
  about->checkUpdateButton()->click();
  // Only the requested (not silent) check says so.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return bars(InfoBarSeverity::success).contains(QStringLiteral("当前已经是最新版本")); }, 5000));
  EXPECT_EQ(service.requestsTo(QStringLiteral("/version/last")).size(), 1);

  // Now the stored build 99 is below the published 100, so the same button must lead to the
  // version dialog.
  store->write(QStringLiteral("version"), QStringLiteral("99"));
  about->checkUpdateButton()->click();
  // Two routes: the about dialog, which stays open, and the version dialog above it.
  ASSERT_TRUE(QTest::qWaitFor([this] { return DialogRoute::openRoutes(&window).size() == 2; }, 5000));
  // Zero after both checks shows that each one released the overlay it had requested.
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
}

TEST_F(AboutUsDialogTest, AgreementLinksOpenTheirHelpDocuments) {
  AboutUsDialog* about = open();
  ASSERT_TRUE(about);
  about->userAgreementLink()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !browser.opened.isEmpty(); }, 5000));
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(service.helpDocumentUrl(QStringLiteral("0001")))});
  about->privacyLink()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return browser.opened.size() == 2; }, 5000));
  EXPECT_EQ(browser.opened.last(), QUrl(service.helpDocumentUrl(QStringLiteral("0002"))));

  // A list without the privacy policy: the user is told, nothing opens.
  service.queueFault(QStringLiteral("/helper/docs"),
                     standin::HttpResponse::json(R"({"code":"0000","data":[{"id":"0001","name":"a","url":"https://help.example.com/1"}]})"));
  // Drops the list kept from the first two clicks, in which document 0002 could still be found, so
  // that the next click has to fetch the shortened one.
  HelperDocsCache::instance().testingReset([this] { return HelperService(base()).getDocs(); });
  about->privacyLink()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !bars(InfoBarSeverity::warning).isEmpty(); }, 5000));
  EXPECT_EQ(bars(InfoBarSeverity::warning), QStringList{QStringLiteral("无法获取链接，请检查网络后重试")});
  // Still the two links from before: the failed lookup opened nothing.
  EXPECT_EQ(browser.opened.size(), 2);
}

TEST(AppLogo, DrawsTheLogoAtTheAskedSize) {
  for (int size : {20, 90}) {
    SCOPED_TRACE(size);
    const QImage logo = appLogo(size).toImage();
    ASSERT_FALSE(logo.isNull());
    const qreal ratio = appLogo(size).devicePixelRatio();
    // Rounded up as in appLogo: at a ratio of 1.25, size 90 gives 112.5 and so 113 pixels.
    EXPECT_EQ(logo.width(), qCeil(size * ratio));
    // The dark square fills the middle of an edge, the accent ring crosses the centre line.
    const QColor edge = logo.pixelColor(logo.width() / 2, qRound(logo.height() * 0.04));
    EXPECT_LT(edge.lightness(), 40);
    EXPECT_EQ(edge.alpha(), 255);
    bool accent = false;
    // Scans the whole middle row, so one sufficiently green pixel with little red is enough and
    // the ring's exact position does not matter.
    for (int x = 0; x < logo.width(); ++x) {
      const QColor c = logo.pixelColor(x, logo.height() / 2);
      accent = accent || (c.green() > 150 && c.red() < 80);
    }
    EXPECT_TRUE(accent);
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);  // rounded corner
  }
  EXPECT_TRUE(appLogo(0).isNull());
}

}  // namespace
}  // namespace zv

#include "about_us_dialog_test.moc"
