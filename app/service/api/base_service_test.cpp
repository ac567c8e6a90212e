#include "online_service/backend_test_env.h"
#include "future_wait.h"
#include "online_service/stand_in_accounts.h"
#include "service/api/api_error.h"
#include "service/api/failure_texts.h"
#include "service/api/photog.h"

#include <QJsonArray>
#include <QTcpServer>

namespace zv {
using zv::standin::HttpResponse;

namespace {

class BaseServiceTest : public zv::standin::BackendTestEnv {
 protected:
  QJsonObject get(const QString& path) { return take(BaseService(base()).getData(path)); }
  QJsonObject postForm(const QString& path) { return take(BaseService(base()).postData(path, {{"mobileNum", "138"}})); }
};

TEST_F(BaseServiceTest, HeadersAreEmptyWithoutAccount) {
  get(QStringLiteral("/system/config/list"));
  ASSERT_EQ(service.requests().size(), 1);
  const auto& r = service.requests().first();
  EXPECT_EQ(r.header("version"), "100");
  EXPECT_EQ(r.header("platform"), "windows");
  // Empty values: Qt leaves such headers out, which the service reads as empty.
  for (const char* h : {"gid", "sid", "sessiontoken"}) EXPECT_EQ(r.header(QString::fromLatin1(h)), "") << h;
}

TEST_F(BaseServiceTest, HeadersCarryAccountStaffAndToken) {
  Photog p = Photog::fromJson(standin::photogJson(1001, "13800138000", "tok-abc"));
  p.staff = Staff::fromJson(standin::staffJson(501, 1001, "13900139000"));
  Photog::saveToLocal(p);
  // The stored form has neither the token nor the password.
  const QJsonObject stored = store->read("photog").toObject();
  EXPECT_TRUE(stored.value("sessionToken").isNull());
  EXPECT_FALSE(stored.contains("password"));

  get(QStringLiteral("/system/config/list"));
  const auto& r = service.requests().last();
  EXPECT_EQ(r.header("gid"), "1001");
  EXPECT_EQ(r.header("sid"), "501");
  EXPECT_EQ(r.header("sessiontoken"), "tok-abc");
}

TEST_F(BaseServiceTest, NotLoggedInLogsOutAndReturnsReplyAsSent) {
  service.queueEnvelope("/photog/info", "0001", "请先登录");
  const QJsonObject reply = get("/photog/info");
  EXPECT_EQ(reply.value("code").toString(), "0001");
  EXPECT_EQ(reply.value("message").toString(), "请先登录");
  EXPECT_TRUE(QTest::qWaitFor([this] { return logouts == 1; }, 2000));
}

TEST_F(BaseServiceTest, NoPermissionLogsOutOnGetAndShowsNoticeLater) {
  service.queueEnvelope("/photog/info", "9992", "无权限");
  EXPECT_EQ(get("/photog/info").value("code").toString(), "9992");
  EXPECT_TRUE(QTest::qWaitFor([this] { return logouts == 1 && permissionTips == 1; }, 3000));
}

TEST_F(BaseServiceTest, NoPermissionOnPostOnlyLogs) {
  service.queueEnvelope("/login/code/get", "9992", "无权限");
  EXPECT_EQ(postForm("/login/code/get").value("code").toString(), "9992");
  // A later GET's logout shows that the POST queued none before it.
  service.queueEnvelope("/photog/info", "0001");
  get("/photog/info");
  EXPECT_TRUE(QTest::qWaitFor([this] { return logouts == 1; }, 2000));
  testing_support::processPendingEvents();
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(permissionTips, 0);
}

TEST_F(BaseServiceTest, HttpStatusFailuresAreNotRetried) {
  struct Case {
    int status;
    const char* message;
  };
  const Case cases[] = {{201, "操作失败\n请稍后重试"},
                        {404, "请求未成功\n请重试，若仍失败请联系客服"},
                        {500, "服务器繁忙\n请稍后再试"},
                        {502, "服务暂时异常\n请稍后再试"},
                        {503, "服务正在维护\n请稍后再试"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const qsizetype before = service.requests().size();
    service.queueFault("/version/last", HttpResponse::json("{}", c.status));
    const QJsonObject reply = get("/version/last");
    EXPECT_EQ(reply.value("code").toString(), "9999");
    EXPECT_EQ(reply.value("message").toString(), QString::fromUtf8(c.message));
    EXPECT_FALSE(reply.contains("data"));
    EXPECT_EQ(service.requests().size() - before, 1);
  }
}

TEST_F(BaseServiceTest, GatewayTimeoutIsRetriedOnceAndTheRetryDecides) {
  service.queueFault("/version/last", HttpResponse::json("{}", 504));
  service.queueFault("/version/last", HttpResponse::json("{}", 502));
  const QJsonObject reply = get("/version/last");
  EXPECT_EQ(reply.value("code").toString(), "9999");
  EXPECT_EQ(reply.value("message").toString(), "服务暂时异常\n请稍后再试");
  EXPECT_EQ(service.requestsTo("/version/last").size(), 2);
}

TEST_F(BaseServiceTest, ConnectionFailureThenSuccessReturnsTheRetry) {
  service.queueFault("/version/last", HttpResponse::drop());
  EXPECT_EQ(get("/version/last").value("code").toString(), "0000");
  EXPECT_EQ(service.requestsTo("/version/last").size(), 2);
}

TEST_F(BaseServiceTest, TwoTimeoutsGiveConnectionFailure) {
  service.queueFault("/version/last", HttpResponse::hang());
  service.queueFault("/version/last", HttpResponse::hang());
  const QJsonObject reply = get("/version/last");
  EXPECT_EQ(reply.value("code").toString(), "-1");
  EXPECT_EQ(reply.value("message").toString(), "连接服务器超时\n请检查网络是否稳定，或切换网络后重试");
  EXPECT_EQ(service.requestsTo("/version/last").size(), 2);
}

TEST_F(BaseServiceTest, PostIsNotRepeatedAfterConnectionFailure) {
  service.queueFault("/login/code/get", HttpResponse::drop());
  const QJsonObject reply = postForm("/login/code/get");
  EXPECT_EQ(reply.value("code").toString(), "-1");
  EXPECT_EQ(reply.value("message").toString(), "网络连接意外中断\n请重新操作一次");
  EXPECT_EQ(service.requestsTo("/login/code/get").size(), 1);
}

TEST_F(BaseServiceTest, RefusedConnectionGivesNoAnswerText) {
  // A free port with nothing listening on it.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  const QJsonObject reply = take(BaseService(closed).getData("/version/last"));
  EXPECT_EQ(reply.value("code").toString(), "-1");
  EXPECT_EQ(reply.value("message").toString(), "服务器暂时无响应\n请稍后再试");
}

TEST_F(BaseServiceTest, ReplyThatIsNotJsonFailsTheFuture) {
  service.queueFault("/version/last", HttpResponse::json("<html>oops</html>"));
  QFuture<QJsonObject> f = BaseService(base()).getData("/version/last");
  ASSERT_TRUE(wait(f));
  EXPECT_THROW(f.result(), ApiTypeError);
}

TEST_F(BaseServiceTest, StorageNotOpenFailsBeforeSending) {
  setAppStore(nullptr);
  QFuture<QJsonObject> f = BaseService(base()).getData("/version/last");
  ASSERT_TRUE(wait(f));
  try {
    f.result();
    ADD_FAILURE() << "no error";
  } catch (const StorageNotOpenError& e) {
    EXPECT_STREQ(e.what(), "initAppStorage 未先执行");
  }
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST(ConnectionFailureText, FirstMatchingRowWins) {
  struct Case {
    std::optional<int> status;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {408, "", "连接服务器超时\n请检查网络是否稳定，或切换网络后重试"},
      {std::nullopt, "Connection refused SocketException", "服务器暂时无响应\n请稍后再试"},
      {std::nullopt, "CERTIFICATE_VERIFY_FAILED cert_", "无法与服务器建立安全连接\n请检查电脑日期时间是否正确，关闭 VPN/系统代理，并在杀毒软件中允许本软件联网"},
      {std::nullopt, "Failed host lookup: api", "找不到服务器\n请确认电脑已联网，并能正常打开网页"},
      {std::nullopt, "OS Error: 10051", "当前无法访问互联网\n请检查网线或 Wi-Fi 是否已连接"},
      {std::nullopt, "broken pipe", "网络连接意外中断\n请重新操作一次"},
      {std::nullopt, "proxy failed", "代理连接失败\n若未使用代理，请在「设置 → 网络和 Internet → 代理」中关闭；若使用代理，请确认代理软件允许本软件联网"},
      {std::nullopt, "software caused connection abort", "无法连接服务器\n请将本软件加入防火墙或杀毒软件的联网白名单"},
      {std::nullopt, "something else", "无法连接服务器\n请检查网络是否正常，并确认防火墙、代理未拦截本软件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(connectionFailureMessage(c.status, QString::fromUtf8(c.text)), QString::fromUtf8(c.message));
  }
}

}  // namespace
}  // namespace zv
