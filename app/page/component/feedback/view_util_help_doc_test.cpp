/*
 * Drives ViewUtil's help-document openers against the test backend and watches two outcomes: links
 * caught by a URL handler instead of a browser, and warning bars in the window. The fixture points
 * the shared document cache at the test service before each case and resets it afterwards. The
 * cases cover a good link, entries without a usable one, a context that goes away during the load,
 * and a load that fails.
 */
#include "online_service/backend_test_env.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util.h"
#include "service/api/helper_docs_cache.h"
#include "url_catcher.h"

#include <QDesktopServices>
#include <QPromise>
#include <QTest>
#include <QUrl>

namespace zv {

namespace {

class OpenHelperDocTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    // Set after the base SetUp and before any open, so the list is requested from this test's
    // service.
    HelperDocsCache::instance().testingReset([this] { return HelperService(base()).getDocs(); });
    window.resize(800, 600);
    window.show();
  }
  void TearDown() override {
    // The handlers are process-wide and point at the catcher member, so they must be gone before
    // the fixture is destroyed.
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    HelperDocsCache::instance().testingReset();
    BackendTestEnv::TearDown();
  }

  // Contents of the warning bars shown in [w]'s window.
  static QStringList warnings(QWidget& w) {
    QStringList out;
    for (InfoBarEntry* bar : w.window()->findChildren<InfoBarEntry*>()) {
      // The cast gives null for a bar that carries another kind of card; such bars are skipped.
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (card && card->severity() == InfoBarSeverity::warning) out << card->content();
    }
    return out;
  }

  // Every scheme a document link could carry, so nothing leaves the test.
  static constexpr const char* kSchemes[] = {"https", "http", "file", "ftp", "mailto"};
  testing_support::UrlCatcher catcher;
  QWidget window;
};

TEST_F(OpenHelperDocTest, KnownDocumentOpensItsLink) {
  ASSERT_TRUE(wait(ViewUtil::openHelperDocById(&window, QStringLiteral("0001"))));
  QCoreApplication::processEvents();
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(service.helpDocumentUrl(QStringLiteral("0001")))});
  EXPECT_TRUE(warnings(window).isEmpty());
}

TEST_F(OpenHelperDocTest, DocumentsWithoutAWebLinkShowTheWarning) {
  service.queueFault(QStringLiteral("/helper/docs"), standin::HttpResponse::json(R"({"code":"0000","data":[
      {"id":"0001","name":"a","url":"https://help.example.com/1"},
      {"id":"0003","name":"b","url":""},
      {"id":"0004","name":"c","url":"file:///etc/passwd"},
      {"id":"0005","name":"d","url":"ftp://help.example.com/5"},
      {"id":"0006","name":"e","url":"mailto:help@example.com"},
      {"id":"0007","name":"f","url":"https://"}]})"));
  // 0404 and the empty id match no entry, 0003 has a blank link, 0004 to 0006 use other schemes,
  // and 0007 is https without a host, which webLink also rejects.
  for (const char* id : {"0404", "", "0003", "0004", "0005", "0006", "0007"}) {
    SCOPED_TRACE(id);
    // Bars from earlier rounds may still be up, so the check is for exactly one more; the new one
    // is read at index before, which relies on findChildren listing it last.
    const int before = warnings(window).size();
    ASSERT_TRUE(wait(ViewUtil::openHelperDocById(&window, QString::fromLatin1(id))));
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings(window).size(), before + 1);
    EXPECT_EQ(warnings(window).value(before), QStringLiteral("无法获取链接，请检查网络后重试"));
  }
  EXPECT_TRUE(catcher.opened.isEmpty());
  // The same list still serves a good link.
  ASSERT_TRUE(wait(ViewUtil::openHelperDocById(&window, QStringLiteral("0001"))));
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://help.example.com/1"))});
}

TEST_F(OpenHelperDocTest, ContextClosedDuringTheLoadGetsNothing) {
  // Holds the load open until the contexts are gone. It is shared because QPromise cannot be
  // copied, while the loader lambda and the test both need it.
  auto pending = std::make_shared<QPromise<QList<HelperDocItem>>>();
  pending->start();
  HelperDocsCache::instance().testingReset([pending] { return pending->future(); });
  struct Case {
    const char* id;
    bool destroy;  // else only hidden
  };
  QList<QFuture<void>> opens;
  QList<QPointer<QWidget>> contexts;
  // The first case would open a link and the second would show a warning if the context still
  // counted; the third keeps the widget alive but hidden, which isMounted also refuses.
  for (const Case& c : {Case{"0001", true}, Case{"0404", true}, Case{"0001", false}}) {
    auto* context = new QWidget;
    context->show();
    opens << ViewUtil::openHelperDocById(context, QString::fromLatin1(c.id));
    contexts << context;
    if (c.destroy) {
      delete context;
    } else {
      context->hide();
    }
  }
  pending->addResult(QList<HelperDocItem>{{QStringLiteral("0001"), QStringLiteral("https://help.example.com/1")}});
  pending->finish();
  for (const QFuture<void>& f : opens) ASSERT_TRUE(wait(f));
  QCoreApplication::processEvents();
  EXPECT_TRUE(catcher.opened.isEmpty());
  // The last context was only hidden, so it can still be searched for bars; it has no parent and
  // is deleted by hand.
  ASSERT_TRUE(contexts.last());
  EXPECT_TRUE(warnings(*contexts.last()).isEmpty());
  delete contexts.last().data();
}

TEST_F(OpenHelperDocTest, FailedListLoadFailsTheFutureAndOpensNothing) {
  service.queueFault(QStringLiteral("/helper/docs"),
                     standin::HttpResponse::json(R"({"code":"0000","data":"no list"})"));
  for (const char* id : {"0001", "0002"}) {
    SCOPED_TRACE(id);
    QFuture<void> open = ViewUtil::openHelperDocById(&window, QString::fromLatin1(id));
    ASSERT_TRUE(wait(open));
    // The wait above succeeds for a failed future too; the stored exception surfaces only when
    // waitForFinished rethrows it.
    EXPECT_THROW(open.waitForFinished(), std::exception);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(catcher.opened.isEmpty());
  EXPECT_TRUE(warnings(window).isEmpty());
  // Two opens, one request: the failed result is shared rather than loaded again for the second
  // id.
  EXPECT_EQ(service.requestsTo(QStringLiteral("/helper/docs")).size(), 1);

  // From a link or button the same failure is not silent.
  ViewUtil::openHelperDocFromUi(&window, QStringLiteral("0001"));
  // openHelperDocFromUi returns nothing to wait on, so the bar is polled for, up to 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings(window).isEmpty(); }, 5000));
  EXPECT_EQ(warnings(window), QStringList{QStringLiteral("无法获取链接，请检查网络后重试")});
  EXPECT_TRUE(catcher.opened.isEmpty());
}

}  // namespace
}  // namespace zv
